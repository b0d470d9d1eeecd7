/*
 * Shows one translation request as a floating card and fills it in when the answer arrives. The
 * constructor builds every row at once and hides those for the result, copying and failure; the
 * first show starts the translation, and its outcome replaces the spinner with the text or the
 * error. Source and result go through the same line breaker, which wraps and cuts them itself, so
 * the labels receive finished lines. Closing only calls back to the owner: the card neither hides
 * nor deletes itself.
 */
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
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int contentMargin = 12;
// The text column between the two margins: 360 - 2 * 12 = 336.
constexpr int contentWidth = TranslationCard::cardWidth - 2 * contentMargin;
} // namespace

// Each paragraph is wrapped by QTextLayout, and the line that would be number maxLines takes the
// cut if text remains after it. maxLines must be at least 1 for that cut to be reached. With 3
// lines allowed, the paragraphs a, b, c, d give "a", "b", "c …". Empty text gives one empty line.
QStringList TranslationCard::wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QString normalized = text;
    // Pairs go first: the loop below turns a lone carriage return into a break too, so a pair left
    // in place would produce an extra empty line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : normalized) {
        if (c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)) c = u'\n';
    }
    // Trailing blank lines would otherwise use up lines and bring on the "…" with nothing left to
    // read.
    while (!normalized.isEmpty() && normalized.back().isSpace())
        normalized.chop(1);
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    const QFontMetrics metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QList<QPair<int, int>> lines; // start and length
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what fills the line with text, so it has to come before the
            // start and length are read.
            line.setLineWidth(width);
            lines.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        // Every paragraph yields at least one line, so a blank line in the text keeps its row.
        if (lines.isEmpty()) lines.append({0, 0});
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool more = i + 1 < lines.size() || p + 1 < paragraphs.size();
            if (out.size() == maxLines - 1 && more) {
                // The last line shown: what is left of this paragraph, and a sign that more follows.
                QString rest = paragraph.mid(lines[i].first).simplified();
                // elidedText returns a string that fits unchanged, so the sign is added beforehand
                // for a short remainder. When the string is too long, the added sign is cut off
                // and the elision mark stands in its place.
                rest = metrics.elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width);
                if (!rest.endsWith(QStringLiteral("…"))) rest += QStringLiteral("…");
                out.append(rest);
                return out;
            }
            QString shown = paragraph.mid(lines[i].first, lines[i].second);
            while (!shown.isEmpty() && shown.back().isSpace())
                shown.chop(1);
            out.append(shown);
        }
    }
    return out;
}

TranslationCard::TranslationCard(const TranslationRequest& request, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent), m_request(request), m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("translationCard"));
    setFixedWidth(cardWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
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
    m_source->setForegroundRole(QPalette::PlaceholderText);
    QFont sf = m_source->font();
    sf.setPointSizeF(sf.pointSizeF() * 0.9);
    m_source->setFont(sf);
    // Measured with the same font the label has just been given; with another, the lines could run
    // past the column or break too early.
    m_source->setText(wrappedLines(request.text, sf, contentWidth, sourceLines).join(QLatin1Char('\n')));
    m_source->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_source);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_spinner = new QProgressBar(this);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(6);
    layout->addWidget(m_spinner);

    // Laid out here, line by line, so that the label shows exactly the lines counted.
    m_resultView = new QLabel(this);
    m_resultView->setObjectName(QStringLiteral("translationResult"));
    // Plain text keeps anything in the translation that looks like markup visible as typed.
    m_resultView->setTextFormat(Qt::PlainText);
    m_resultView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
    // A widget gets a show event each time it reappears, but the request is sent once. The flag is
    // set before the call, so another show during the wait doesn't send it again.
    if (m_started) return;
    m_started = true;
    m_target = Preferences::shared().translationTargetLanguage();
    translator().translate(m_request.text, m_target, this,
                           [this](TranslationOutcome outcome) { finished(outcome); });
}

void TranslationCard::finished(const TranslationOutcome& outcome) {
    m_spinner->hide();
    if (outcome.text) {
        // The full text is kept here, while the label gets at most resultLines lines of it.
        m_result = *outcome.text;
        m_resultView->setText(
            wrappedLines(*m_result, m_resultView->font(), contentWidth, resultLines).join(QLatin1Char('\n')));
        m_resultView->show();
        m_copyRow->show();
    } else {
        m_failure = outcome.error;
        m_failureLabel->setText(QStringLiteral("⚠ ") + outcome.error);
        m_failureLabel->show();
    }
    // Rows have been swapped, so the card takes a new height; its width is fixed.
    adjustSize();
}

void TranslationCard::copy() {
    // While waiting or after a failure, the clipboard keeps what it holds.
    if (!m_result) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // Copies the whole translation, including what was cut from the card.
    clipboard->setText(*m_result);
}

void TranslationCard::close() {
    // In the workspace this callback clears the request, which starts the card's removal, so
    // nothing is done after it.
    if (m_onClose) m_onClose();
}

void TranslationCard::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, 12, 0.97);
}
