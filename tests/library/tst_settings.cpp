// labels: gui
// The Settings window: its fixed size and tabs, the General tab's rows, the target-language picker's
// menu, and the whitelist presets with their editor.
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "library/GeneralSettings.h"
#include "library/PresetEditor.h"
#include "library/SettingsView.h"
#include "library/TargetLanguagePicker.h"
#include "library/WhitelistSettings.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/ConfirmDialog.h"
#include "platform/WebCookies.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

    using Item = TargetLanguagePicker::Item;
// The pickerMenu test passes its expected menus through QTest::addColumn and QFETCH, which move
// values by meta-type. The macro specialises a Qt template, so it has to stay at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(QList<Item>)

namespace {
QString shot(const QString& name) {
    return QuillmereTest::screenshotPath(name);
}

// Builds an expected menu. The first two entries are fixed: "System language" with an empty value,
// then a separator; the given languages follow in the order written. menu({}) therefore gives two
// items, not none.
QList<Item> menu(std::initializer_list<std::pair<const char*, const char*>> languages) {
    QList<Item> out{{QStringLiteral("System language"), QString()}, {QString(), QString(), true}};
    for (const auto& [text, value] : languages)
        out.append({QString::fromUtf8(text), QString::fromUtf8(value)});
    return out;
}

// Creates the parent folders first, because QFile::open does not make them. A failed QVERIFY
// returns from this helper alone: the failure is recorded, but the calling test runs on. The file
// is flushed and closed when f goes out of scope, so it can be read as soon as the helper returns.
void writeEntry(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(body);
}

AppInfo app(const QString& id, const QString& name) {
    AppInfo info;
    info.bundleID = id;
    info.name = name;
    return info;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // The other tests use mainContext() without a null check, so it is verified here: when
        // initTestCase fails, Qt Test runs none of the test functions.
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        mainContext()->setAutosaveEnabled(false);
    }
    // Qt Test calls this before each test function and before each data row. The whitelist test
    // counts presets from zero and the picker test expects "System language", so both depend on
    // this reset.
    void init() {
        for (Record* r : mainContext()->all(RecordType::WhitelistPreset))
            mainContext()->remove(r);
        // The empty string stands for "System language", the same value that menu() gives its
        // first item.
        Preferences::shared().setTranslationTargetLanguage(QString());
    }

    // A region is dropped when it is the likely one for the language and kept otherwise: en_US
    // becomes en and pt_BR becomes pt, but pt_PT stays as pt-PT. Three-letter codes shrink to two
    // letters, underscores turn into hyphens, and empty input stays empty.
    void minimalIdentifiers_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("minimal");
        QTest::newRow("ISO 639-3") << "eng"
                                   << "en";
        QTest::newRow("Spanish 639-3") << "spa"
                                       << "es";
        QTest::newRow("likely region") << "en_US"
                                       << "en";
        QTest::newRow("BCP 47 likely region") << "en-US"
                                              << "en";
        QTest::newRow("other region kept") << "pt_PT"
                                           << "pt-PT";
        QTest::newRow("likely region of Portuguese") << "pt_BR"
                                                     << "pt";
        QTest::newRow("empty") << ""
                               << "";
    }
    void minimalIdentifiers() {
        QFETCH(QString, identifier);
        QFETCH(QString, minimal);
        QCOMPARE(TargetLanguagePicker::minimalIdentifier(identifier), minimal);
    }

    // Each row gives the service's language codes, the stored preference and the complete menu
    // expected from them, the two fixed entries included.
    void pickerMenu_data() {
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<Item>>("items");
        QTest::newRow("fresh install")
            << QStringList{"eng", "spa"} << "" << menu({{"English", "en"}, {"Spanish", "es"}});
        // The order comes from the displayed names and not from the codes: by code de would
        // precede en, yet English comes before German.
        QTest::newRow("sorted by name") << QStringList{"spa", "deu", "eng"} << "es"
                                        << menu({{"English", "en"}, {"German", "de"}, {"Spanish", "es"}});
        // eng, en_US and en all reduce to the minimal identifier en, so they share one item.
        QTest::newRow("duplicates collapsed to the first")
            << QStringList{"eng", "en_US", "en", "spa"} << "" << menu({{"English", "en"}, {"Spanish", "es"}});
        // The stored value is compared as it stands: en-US is not en, so it gets an item of its
        // own that keeps the value en-US. Both items read "English", and the supported one comes
        // first.
        QTest::newRow("a stored en-US is an extra item")
            << QStringList{"eng"} << "en-US" << menu({{"English", "en"}, {"English", "en-US"}});
        // A code without a known name is shown as the code itself, so the stored choice stays
        // visible even when no language is supported.
        QTest::newRow("a stored name of nothing") << QStringList{} << "qqq" << menu({{"qqq", "qqq"}});
        QTest::newRow("no languages") << QStringList{} << "" << menu({});
    }
    void pickerMenu() {
        QFETCH(QStringList, supported);
        QFETCH(QString, stored);
        QFETCH(QList<Item>, items);
        // The last argument sets the language the names are written in. Fixing it to en keeps the
        // expected texts independent of the machine's locale.
        const QList<Item> got = TargetLanguagePicker::items(supported, stored, QStringLiteral("en"));
        QStringList shown;
        // The list of shown items serves the failure message alone; the check compares the items
        // themselves, separators included.
        for (const Item& i : got)
            shown << (i.separator ? QStringLiteral("—") : i.text + QLatin1Char('=') + i.value);
        QVERIFY2(got == items, qPrintable(shown.join(QStringLiteral(", "))));
    }

    // Plain code-point order after NFC, equal names in the service's order: names are in German here.
    void pickerOrderIsPlain() {
        const QList<Item> got = TargetLanguagePicker::items(
            {QStringLiteral("fra"), QStringLiteral("zul"), QStringLiteral("ell")}, {}, QStringLiteral("de"));
        QStringList names;
        // Skips "System language" and the separator, which take no part in the sorting.
        for (const Item& i : got.mid(2))
            names << i.text;
        QCOMPARE(names.size(), 3);
        // Proves that the names really are in German; without it the order check could pass on
        // names in another language.
        QVERIFY(names.contains(QStringLiteral("Französisch")));
        QStringList sorted = names;
        // toUcs4 makes the comparison go by code point, where QString's own operator would compare
        // UTF-16 units and misplace characters beyond the basic plane. The stable sort leaves
        // equal names in the order they came.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        QCOMPARE(names, sorted);
    }

    // Choosing stores the minimal identifier; the installed languages are offered by name.
    void pickerStoresTheMinimalIdentifier() {
        SettingsView settings;
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        TargetLanguagePicker* picker = settings.general()->languagePicker();
        QCOMPARE(picker->currentText(), QStringLiteral("System language"));
        const int spanish = picker->findData(QStringLiteral("es"));
        // The languages offered depend on what the machine has installed, so a missing Spanish
        // skips the test instead of failing it.
        if (spanish < 0) QSKIP("no Apertium pair into Spanish is installed");
        // activated is the signal of a user's choice, and it is emitted by hand here because no
        // popup is opened. The preference must change in response to it.
        Q_EMIT picker->activated(spanish);
        QCOMPARE(Preferences::shared().translationTargetLanguage(), QStringLiteral("es"));
        // Rebuilding the menu shows that the selection is found again from the stored preference
        // and is not just left over from the click.
        picker->reload();
        QCOMPARE(picker->currentData().toString(), QStringLiteral("es"));
    }

    void windowAndGeneralTab() {
        SettingsView settings;
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        QCOMPARE(settings.size(), QSize(620, 520));
        QCOMPARE(settings.tabs()->count(), 2);
        QCOMPARE(settings.tabs()->tabText(0), QStringLiteral("General"));
        QCOMPARE(settings.tabs()->tabText(1), QStringLiteral("Whitelists"));
        QVERIFY(settings.general()->autoPauseToggle()->isChecked()); // missing key: on
        // The first click must write the preference through at once. The second puts the toggle
        // back on, so tests that run later do not inherit the changed setting.
        settings.general()->autoPauseToggle()->click();
        QVERIFY(!Preferences::shared().autoPauseOnTyping());
        settings.general()->autoPauseToggle()->click();
        QCOMPARE(settings.general()->youtubeButton()->text(), QStringLiteral("Sign In…"));
        // Each row pairs a description with its key text. The rows are checked by position, so
        // inserting or reordering a shortcut means changing the indexes here.
        const auto rows = GeneralSettings::shortcutRows();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[0], std::make_pair(QStringLiteral("Quick Capture (works in any app)"),
                                         QStringLiteral("Alt+Space")));
        QCOMPARE(rows[1].second, QStringLiteral("Ctrl+\\"));
        QCOMPARE(rows[5].second, QStringLiteral("Ctrl+Alt+1 · 2 · 3"));
        QCOMPARE(rows[6].second, QStringLiteral("Ctrl+Alt+Shift+L"));
        QCOMPARE(rows[7].second, QStringLiteral("Ctrl+Alt+Shift+T"));
        QVERIFY(settings.grab().save(shot(QStringLiteral("settings-general.png"))));
        settings.tabs()->setCurrentIndex(1);
        // Changing tabs must not resize the window to fit the other page.
        QCOMPARE(settings.size(), QSize(620, 520));
    }

    void youtubeRowFollowsTheSession() {
        FakeWebCookies cookies;
        // The SAPISID cookie on a YouTube domain is what makes the row count as signed in. KEEP
        // belongs to another site and is there to show that signing out leaves it alone.
        cookies.cookies = {{"SAPISID", QStringLiteral(".youtube.com"), QStringLiteral("/"), true},
                           {"KEEP", QStringLiteral("example.org"), QStringLiteral("/"), false}};
        // The fake lives on this function's stack, so the widgets using it are confined to inner
        // scopes, and the pointer is reset before the function ends.
        setWebCookiesForTesting(&cookies);
        {
            GeneralSettings general;
            // Signed-out texts until the first check answers.
            QCOMPARE(general.youtubeButton()->text(), QStringLiteral("Sign In…"));
            // The check answers through the event loop, so the text is polled with QTRY_COMPARE
            // rather than compared once.
            QTRY_COMPARE(general.youtubeButton()->text(), QStringLiteral("Sign Out"));
            QCOMPARE(general.youtubeLabel()->text(),
                     QStringLiteral("Signed in — Premium applies to every video"));

            // The same button signs out when a session exists: it deletes the YouTube cookie,
            // leaves one cookie, and must not open the sign-in sheet.
            general.youtubeButton()->click();
            QTRY_COMPARE(general.youtubeButton()->text(), QStringLiteral("Sign In…"));
            QCOMPARE(general.youtubeLabel()->text(),
                     QStringLiteral("Sign in to use YouTube Premium (no ads)"));
            QCOMPARE(cookies.cookies.size(), 1);
            QCOMPARE(cookies.cookies.first().name, QByteArray("KEEP"));
            QVERIFY(!AppState::shared().showYouTubeSignIn());

            // Signed in elsewhere (the sign-in sheet raises the counter): the row follows.
            cookies.cookies.append({"SAPISID", QStringLiteral("www.youtube.com"), QStringLiteral("/"), true});
            AppState::shared().raiseYouTubeSession();
            QTRY_COMPARE(general.youtubeButton()->text(), QStringLiteral("Sign Out"));
        }
        // A check still running when the tab goes away answers nowhere.
        {
            // The constructor starts a check, and deleting the widget at once leaves that check
            // without a receiver. The wait runs the event loop long enough for the answer to be
            // delivered.
            auto* general = new GeneralSettings;
            delete general;
            QTest::qWait(50); // the answer arrives: waits for the absence of a crash
        }
        setWebCookiesForTesting(nullptr);
    }

    void whitelistPresetsAddRenameRemoveAndPickApps() {
        SettingsView settings;
        settings.tabs()->setCurrentIndex(1);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        WhitelistSettings* w = settings.whitelists();
        // No presets: the placeholder, Remove disabled; Add makes "New Preset" and selects it.
        QVERIFY(w->showsPlaceholder());
        QVERIFY(!w->removeButton()->isEnabled());
        w->addPreset();
        QVERIFY(!w->showsPlaceholder());
        QCOMPARE(w->selectedPreset()->name(), QStringLiteral("New Preset"));
        QCOMPARE(w->editor()->nameField()->text(), QStringLiteral("New Preset"));
        w->addPreset();
        // Kept for the renaming checks; the pointer must not be used once this preset is removed
        // further down.
        auto* second = w->selectedPreset();
        QCOMPARE(w->list()->currentIndex().row(), 1);
        // An empty name shows "Untitled".
        QTest::keyClick(w->editor()->nameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->editor()->nameField(), Qt::Key_Delete);
        QCOMPARE(second->name(), QString());
        QCOMPARE(WhitelistSettings::rowText(second), QStringLiteral("Untitled"));
        // Removing asks with the shared confirmation, the question naming the preset; Cancel keeps it.
        QStringList asked;
        bool answer = false;
        // The handler captures answer by reference, so setting it later changes the reply without
        // installing a new handler.
        setConfirmHandlerForTesting([&](const QString& title, const QString& message) {
            asked << title << message;
            return answer;
        });
        // A failing QCOMPARE returns early. The guard still clears the handler, which would
        // otherwise keep references to locals that are gone.
        auto restore = qScopeGuard([] { setConfirmHandlerForTesting({}); });
        w->removeButton()->click();
        // The question quotes the stored name, which is empty here, and not the "Untitled" shown
        // in the list.
        QCOMPARE(asked, (QStringList{"Remove the preset “”?", "This can’t be undone."}));
        QCOMPARE(mainContext()->all(RecordType::WhitelistPreset).size(), 2);
        // Removing the selected one clears the selection; the oldest shows.
        answer = true;
        w->removeButton()->click();
        QCOMPARE(mainContext()->all(RecordType::WhitelistPreset).size(), 1);
        // With no current row in the list, selectedPreset() falls back to the preset that is left,
        // so a preset can be shown without a selected row.
        QCOMPARE(w->selectedPreset()->name(), QStringLiteral("New Preset"));
        QVERIFY(!w->list()->currentIndex().isValid());

        // Apps: a doubled id removed at once, the running list without listed ones and this app.
        PresetEditor* editor = w->editor();
        WhitelistPreset* preset = w->selectedPreset();
        // The model accepts the doubled id as given, and the list shows both copies, hence three
        // rows.
        preset->setBundleIDs({QStringLiteral("org.example.Zed"), QStringLiteral("org.example.alpha"),
                              QStringLiteral("org.example.Zed")});
        QCOMPARE(editor->appList()->count(), 3);
        QStringList names;
        for (const AppInfo& a : editor->apps())
            names << a.name;
        // These ids have no known application, so they serve as names. The order ignores case: by
        // code point the capital Z would come before the small a.
        QCOMPARE(names, (QStringList{"org.example.alpha", "org.example.Zed", "org.example.Zed"}));
        // One call removes both copies of the id.
        editor->remove(QStringLiteral("org.example.Zed"));
        QCOMPARE(preset->bundleIDs(), QStringList{"org.example.alpha"});
        // Replaces the source of running applications. alpha is already in the preset, quillmere
        // is this application and beta comes twice, so beta and Gamma remain.
        editor->runningSource = [] {
            return QList<AppInfo>{app("org.example.alpha", "Alpha"), app("quillmere", "Quillmere"),
                                  app("org.example.beta", "beta"), app("org.example.Gamma", "Gamma"),
                                  app("org.example.beta", "beta")};
        };
        // This name is how the editor recognises its own application among the running ones, so it
        // must match the quillmere id above.
        QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
        QStringList running;
        for (const AppInfo& a : editor->runningApps())
            running << a.bundleID;
        QCOMPARE(running, (QStringList{"org.example.beta", "org.example.Gamma"}));
        editor->addRunningApp(QStringLiteral("org.example.beta"));
        QCOMPARE(preset->bundleIDs(), (QStringList{"org.example.alpha", "org.example.beta"}));

        // Picked desktop entries: valid applications by their desktop id, once; others skipped.
        QTemporaryDir dir;
        // A desktop id is the path below the applications folder with slashes turned into hyphens,
        // so the folder name matters: kde/notes.desktop gives kde-notes.
        const QString apps = dir.filePath(QStringLiteral("share/applications"));
        // The Exec command would create a marker file. Its absence is checked at the end, because
        // adding an entry must read the file and never launch it.
        writeEntry(apps + QStringLiteral("/org.example.Reader.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Reader\nExec=touch /tmp/quillmere-never\n");
        writeEntry(apps + QStringLiteral("/kde/notes.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Notes\n");
        writeEntry(apps + QStringLiteral("/link.desktop"),
                   "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x.y\n");
        writeEntry(apps + QStringLiteral("/broken.desktop"), "not an entry\n");
        // Reader is passed twice and added once. The link, the malformed file and the missing path
        // are skipped without stopping the rest, and accepted ids are appended in the order given.
        // Notes has no Exec line and is still accepted.
        editor->addDesktopEntries(
            {apps + QStringLiteral("/org.example.Reader.desktop"),
             apps + QStringLiteral("/org.example.Reader.desktop"),
             apps + QStringLiteral("/kde/notes.desktop"), apps + QStringLiteral("/link.desktop"),
             apps + QStringLiteral("/broken.desktop"), dir.filePath(QStringLiteral("missing.desktop"))});
        QCOMPARE(preset->bundleIDs(),
                 (QStringList{"org.example.alpha", "org.example.beta", "org.example.Reader", "kde-notes"}));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/quillmere-never")));
        QVERIFY(settings.grab().save(shot(QStringLiteral("settings-whitelists.png"))));
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it.
QUILLMERE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
