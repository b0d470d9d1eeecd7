/*
 * Asks for one link and turns it into a library resource through makeResource. The constructor
 * prefills the field from the clipboard and then calls refresh, which also runs on text changes
 * and after a failed add, so the button's state and the hint are set in one place. The sheet
 * closes as accepted once makeResource has given a resource; on a failure it stays open with the
 * text kept.
 */
#include "library/AddURLSheet.h"

#include "model/Store.h"
#include "model/URLImport.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

AddURLSheet::AddURLSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add YouTube or Web URL"));
    setModal(true);
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* heading = new QLabel(QStringLiteral("Add YouTube or Web URL"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    layout->addWidget(heading);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("https://"));
    // A line edit keeps 32767 characters by default and cuts the rest silently; a link may be longer.
    m_field->setMaxLength(std::numeric_limits<int>::max());
    layout->addWidget(m_field);
    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(m_add);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &AddURLSheet::add);
    connect(m_field, &QLineEdit::returnPressed, this, &AddURLSheet::add);
    connect(m_field, &QLineEdit::textChanged, this, &AddURLSheet::refresh);
    prefillFromPasteboard();
    refresh();
}

// Spaces and tabs do not count as text, so a field that holds nothing else leaves Add disabled.
void AddURLSheet::refresh() {
    QString spaceless = m_field->text();
    spaceless.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    m_add->setEnabled(!spaceless.isEmpty());
    if (m_invalid) {
        m_hint->setText(QStringLiteral("That doesn’t look like a valid URL."));
        m_hint->setStyleSheet(QStringLiteral("color: #d70015;"));
    } else {
        m_hint->setText(
            QStringLiteral("YouTube links open in the clean player; everything else opens in Reader Mode."));
        m_hint->setStyleSheet(QString());
    }
}

// A quick look, not a check: text that starts with http in any letter case and has no inner space
// or newline goes into the field, and anything else leaves it empty. The verdict on the link is
// left to add().
void AddURLSheet::prefillFromPasteboard() {
    const QString text = QApplication::clipboard()->text().trimmed();
    if (text.isEmpty()) return;
    if (text.toLower().startsWith(QLatin1String("http")) && !text.contains(QLatin1Char(' ')) &&
        !text.contains(QLatin1Char('\n')))
        m_field->setText(text);
}

// Return in the field comes here even while the Add button is disabled, so an empty text can reach
// makeResource.
void AddURLSheet::add() {
    if (makeResource(m_field->text(), mainContext())) {
        accept();
        return;
    }
    m_invalid = true;
    refresh();
}
