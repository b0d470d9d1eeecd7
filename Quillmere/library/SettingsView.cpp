#include "library/SettingsView.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "model/DataFolder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    auto* pause = new QCheckBox(QStringLiteral("Pause YouTube while I type notes"), this);
    pause->setChecked(Preferences::shared().autoPauseOnTyping());
    connect(pause, &QCheckBox::toggled, this,
            [](bool on) { Preferences::shared().setAutoPauseOnTyping(on); });
    form->addRow(QStringLiteral("Study"), pause);

    auto* language = new QLineEdit(this);
    language->setPlaceholderText(QStringLiteral("System language"));
    language->setText(Preferences::shared().translationTargetLanguage());
    connect(language, &QLineEdit::editingFinished, this,
            [language] { Preferences::shared().setTranslationTargetLanguage(language->text().trimmed()); });
    form->addRow(QStringLiteral("Translate into"), language);

    auto* folder = new QLabel(dataFolderURL(), this);
    folder->setTextFormat(Qt::PlainText);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"), this);
    connect(show, &QPushButton::clicked, this, [] {
        AppState::shared().revealInFinder(dataFolderURL(),
                                          QStringLiteral("The file manager opens after this Focus Session"));
    });
    form->addRow(QStringLiteral("Data"), folder);
    form->addRow(QString(), show);
}
