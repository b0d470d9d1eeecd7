/*
 * Builds the General tab once, in the constructor, and passes the user's choices on to the shared
 * preferences and app state. After that, the YouTube row is what this code keeps up to date: a
 * session change leads to refreshSignInState, whose answer may arrive later and sets m_signedIn,
 * and showSignInState turns that into the label and the button. The same m_signedIn decides
 * whether a click signs in or out.
 */
#include "library/GeneralSettings.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "app/Shortcuts.h"
#include "app/YouTubeSession.h"
#include "library/TargetLanguagePicker.h"
#include "model/DataFolder.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QGroupBox* section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    return box;
}

// Plain text, so that a "<" is shown as it stands and not read as markup.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

QList<std::pair<QString, QString>> GeneralSettings::shortcutRows() {
    using namespace Shortcuts;
    // The three highlight keys share one row: the last character of the first one's text is cut
    // and the three digits take its place, so "Ctrl+1" would become "Ctrl+1 · 2 · 3". This needs
    // the text to end in a one-character key and the three shortcuts to share their modifiers.
    const QString first = text(highlight(0));
    const QString highlights = first.left(first.size() - 1) + QStringLiteral("1 · 2 · 3");
    return {
        {QStringLiteral("Quick Capture (works in any app)"), text(quickCaptureInUse())},
        {QStringLiteral("Toggle Study Panel"), text(toggleStudyPanel)},
        {QStringLiteral("Insert page / timestamp anchor"), text(insertAnchor)},
        {QStringLiteral("Snip into notes"), text(snipIntoNotes)},
        {QStringLiteral("Start / End Focus"), text(startOrEndFocus)},
        {QStringLiteral("Highlight: Key Idea · Review · Example"), highlights},
        {QStringLiteral("Lookup Later (selected text)"), text(lookupLater)},
        {QStringLiteral("Translate selection"), text(translateSelection)},
    };
}

GeneralSettings::GeneralSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("generalSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* study = section(QStringLiteral("Study"), this);
    auto* studyLayout = new QVBoxLayout(study);
    m_autoPause = new QCheckBox(QStringLiteral("Pause YouTube while I type notes"), study);
    // Set before the connection is made, so showing the stored value does not write it back.
    m_autoPause->setChecked(Preferences::shared().autoPauseOnTyping());
    connect(m_autoPause, &QCheckBox::toggled, this,
            [](bool on) { Preferences::shared().setAutoPauseOnTyping(on); });
    studyLayout->addWidget(m_autoPause);
    layout->addWidget(study);

    auto* translation = section(QStringLiteral("Translation"), this);
    auto* translationLayout = new QFormLayout(translation);
    m_picker = new TargetLanguagePicker(translation);
    translationLayout->addRow(QStringLiteral("Translate into"), m_picker);
    layout->addWidget(translation);

    auto* youtube = section(QStringLiteral("YouTube"), this);
    auto* youtubeLayout = new QHBoxLayout(youtube);
    m_youtubeLabel = plain(QString(), youtube);
    m_youtubeButton = new QPushButton(youtube);
    youtubeLayout->addWidget(m_youtubeLabel, 1);
    youtubeLayout->addWidget(m_youtubeButton);
    connect(m_youtubeButton, &QPushButton::clicked, this, [this] {
        // This is the last answer received, not a fresh check. Signing in sets a flag in AppState,
        // and the row follows when youtubeSessionChanged is emitted.
        if (m_signedIn)
            signOut();
        else
            AppState::shared().setShowYouTubeSignIn(true);
    });
    connect(&AppState::shared(), &AppState::youtubeSessionChanged, this,
            &GeneralSettings::refreshSignInState);
    // Gives the row its signed-out wording at once, as the check started next may answer later.
    showSignInState();
    refreshSignInState();
    layout->addWidget(youtube);

    auto* shortcuts = section(QStringLiteral("Shortcuts"), this);
    auto* shortcutLayout = new QFormLayout(shortcuts);
    shortcutLayout->setVerticalSpacing(2);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The rows are read once, so they show the shortcuts as they stood when the tab was built.
    for (const auto& [label, text] : shortcutRows()) {
        QLabel* value = plain(text, shortcuts);
        value->setFont(mono);
        value->setForegroundRole(QPalette::PlaceholderText);
        shortcutLayout->addRow(plain(label, shortcuts), value);
    }
    layout->addWidget(shortcuts);

    auto* data = section(QStringLiteral("Data"), this);
    auto* dataLayout = new QHBoxLayout(data);
    dataLayout->addWidget(plain(QStringLiteral("Everything stays on this computer"), data), 1);
    auto* show = new QPushButton(QStringLiteral("Show in File Manager"), data);
    show->setObjectName(QStringLiteral("showDataFolder"));
    connect(show, &QPushButton::clicked, this, &GeneralSettings::showDataFolder);
    dataLayout->addWidget(show);
    layout->addWidget(data);
    // Takes up the spare height, so the groups stay together at the top.
    layout->addStretch();
}

void GeneralSettings::refreshSignInState() {
    // A newer check supersedes one still running; answers arrive only while this tab exists.
    const quint64 check = ++m_signInCheck;
    hasYouTubeSession(this, [this, check](bool signedIn) {
        // With checks 4 and 5 both running the counter stands at 5, so the answer to 4 is dropped
        // whichever arrives first.
        if (check != m_signInCheck) return;
        m_signedIn = signedIn;
        showSignInState();
    });
}

void GeneralSettings::signOut() {
    // Signing out raises the session counter, which checks again by itself; the check after it
    // settles the row even when that one was superseded.
    signOutOfYouTube(this, [this] { refreshSignInState(); });
}

void GeneralSettings::showSignInState() {
    m_youtubeLabel->setText(m_signedIn ? QStringLiteral("Signed in — Premium applies to every video")
                                       : QStringLiteral("Sign in to use YouTube Premium (no ads)"));
    m_youtubeButton->setText(m_signedIn ? QStringLiteral("Sign Out") : QStringLiteral("Sign In…"));
}

void GeneralSettings::showDataFolder() {
    AppState::shared().revealInFinder(dataFolderURL(),
                                      QStringLiteral("The file manager opens after this Focus Session"));
}
