#include "focus/WrapUpSheet.h"

#include "app/Formatters.h"
#include "model/Models.h"
#include "model/NotesFormat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

QString WrapUpSheet::takeawayLine(const FocusSession* session, const QString& text) {
    return NotesFormat::takeawayLine(session->startedAt().toLocalTime().date(), text, QLocale());
}

WrapUpSheet::WrapUpSheet(FocusSession* session, QWidget* parent) : QDialog(parent), m_session(session) {
    setWindowTitle(QStringLiteral("Session Wrap-up"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Session Wrap-up"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.2);
    heading->setFont(hf);
    layout->addWidget(heading);
    if (session) {
        auto* goal = new QLabel(session->goal(), this);
        goal->setTextFormat(Qt::PlainText);
        goal->setWordWrap(true);
        layout->addWidget(goal);
        const QString stats = durationText(session->duration()) + QStringLiteral(" focused · ") +
                              percentText(session->progressStart()) + QStringLiteral(" → ") +
                              percentText(session->progressEnd());
        auto* line = new QLabel(stats, this);
        line->setTextFormat(Qt::PlainText);
        layout->addWidget(line);
    }
    layout->addWidget(new QLabel(QStringLiteral("1 key takeaway from this session?"), this));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Optional — added to the top of your notes"));
    layout->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(QStringLiteral("Save Takeaway"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        saveTakeaway();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void WrapUpSheet::saveTakeaway() {
    const QString text = m_field->text().trimmed();
    if (m_saved || text.isEmpty() || !m_session) return;
    m_saved = true;
    m_session->setTakeaway(text);
    if (Resource* r = m_session->resource()) r->setNotes(takeawayLine(m_session, text) + r->notes());
}
