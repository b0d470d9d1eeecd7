#include "workspace/TranslationCard.h"

#include "app/Formatters.h"
#include "app/Icons.h"
#include "app/Preferences.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TranslationCard::TranslationCard(const TranslationRequest& request, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent), m_request(request), m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("translationCard"));
    setFixedWidth(cardWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("translate")).pixmap(16, 16));
    auto* title = new QLabel(QStringLiteral("Translate"), this);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeTranslation"));
    m_close->setIcon(symbolIcon(QStringLiteral("xmark")));
    m_close->setText(QStringLiteral("Close"));
    m_close->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close (Esc)"));
    connect(m_close, &QToolButton::clicked, this, &TranslationCard::close);
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_close);
    layout->addLayout(header);

    m_source = new QLabel(this);
    m_source->setTextFormat(Qt::PlainText);
    m_source->setWordWrap(true);
    m_source->setText(request.text);
    m_source->setForegroundRole(QPalette::PlaceholderText);
    QFont sf = m_source->font();
    sf.setPointSizeF(sf.pointSizeF() * 0.9);
    m_source->setFont(sf);
    m_source->setMaximumHeight(QFontMetrics(sf).lineSpacing() * sourceLines + 2);
    m_source->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_source);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(6);
    layout->addWidget(m_spinner);

    m_resultView = new QPlainTextEdit(this);
    m_resultView->setReadOnly(true);
    m_resultView->setFrameShape(QFrame::NoFrame);
    m_resultView->viewport()->setAutoFillBackground(false);
    m_resultView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_resultView->hide();
    layout->addWidget(m_resultView);

    m_copyRow = new QWidget(this);
    auto* copyLayout = new QHBoxLayout(m_copyRow);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    copyLayout->addStretch();
    auto* copy = new QPushButton(symbolIcon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy"), m_copyRow);
    copy->setFlat(true);
    connect(copy, &QPushButton::clicked, this, &TranslationCard::copy);
    copyLayout->addWidget(copy);
    m_copyRow->hide();
    layout->addWidget(m_copyRow);

    m_failureLabel = new QLabel(this);
    m_failureLabel->setTextFormat(Qt::PlainText);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setForegroundRole(QPalette::PlaceholderText);
    m_failureLabel->hide();
    layout->addWidget(m_failureLabel);
}

void TranslationCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_target = Preferences::shared().translationTargetLanguage();
    translator().translate(m_request.text, m_target, this,
                           [this](TranslationOutcome outcome) { finished(outcome); });
}

void TranslationCard::finished(const TranslationOutcome& outcome) {
    m_spinner->hide();
    if (outcome.text) {
        m_result = *outcome.text;
        m_resultView->setPlainText(*m_result);
        const int lines = std::min(resultLines, std::max(1, int(m_resultView->document()->lineCount())));
        m_resultView->setFixedHeight(m_resultView->fontMetrics().lineSpacing() * (lines + 1) + 8);
        m_resultView->show();
        m_copyRow->show();
    } else {
        m_failure = outcome.error;
        m_failureLabel->setText(QStringLiteral("⚠ ") + outcome.error);
        m_failureLabel->show();
    }
    adjustSize();
}

void TranslationCard::copy() {
    if (!m_result) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*m_result);
}

void TranslationCard::close() {
    if (m_onClose) m_onClose();
}

void TranslationCard::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, 12, 0.97);
}
