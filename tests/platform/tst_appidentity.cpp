#include "platform/AppIdentity.h"
#include "platform/AppIdentityResolver.h"
#include "platform/AppInfo.h"
#include "platform/DesktopEntry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Desktop entries, application info and the window-to-application rules, on entries in private folders.
class TestAppIdentity : public QObject {
    Q_OBJECT

    QTemporaryDir m_home, m_system;

    // The relative path may contain subfolders, which are created as needed. Returns the full
    // path, or an empty string if the file cannot be opened. The file is closed on return, so the
    // caller can read the complete text at once.
    QString write(const QTemporaryDir& base, const QString& rel, const QByteArray& text) {
        const QString path = base.path() + QStringLiteral("/applications/") + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(text);
        return path;
    }

private Q_SLOTS:
    // Runs before each data row as well, so no row sees the entries of the one before.
    // removeRecursively deletes the folder itself too, which is why both are made again.
    void init() {
        QDir(m_home.path()).removeRecursively();
        QDir(m_system.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        QDir().mkpath(m_system.path());
        // Takes the place of the real data folders, so that applications installed on the machine
        // cannot turn up in a lookup by id.
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_system.path().toLocal8Bit());
    }

    void readsOnlyTheNamingKeys_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("installed");

        // One entry with three names, to follow the choice by locale. de_AT has a key of its own;
        // de_DE has none and falls back to the language, Name[de]; fr_FR finds neither and takes
        // the plain Name.
        const QByteArray names = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
                                 "Name[de_AT]=Dateien (AT)\nIcon=system-file-manager\nExec=rm -rf ~\n";
        QTest::newRow("ll_CC wins") << names << "de_AT"
                                    << "Dateien (AT)"
                                    << "system-file-manager" << true;
        QTest::newRow("ll next") << names << "de_DE"
                                 << "Dateien"
                                 << "system-file-manager" << true;
        QTest::newRow("plain Name") << names << "fr_FR"
                                    << "Files"
                                    << "system-file-manager" << true;
        // A hidden entry is still read and has its name. It just does not count as an installed
        // application.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nName=X\nHidden=true\n")
                                << ""
                                << "X"
                                << "" << false;
        QTest::newRow("a link is no application")
            << QByteArray("[Desktop Entry]\nType=Link\nName=Site\n") << ""
            << "Site"
            << "" << false;
        // With an absolute path in TryExec, the program is looked for at that place. The entry can
        // be read but counts as not installed.
        QTest::newRow("missing TryExec program")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Gone\nTryExec=/nonexistent/quillmere-x\n")
            << ""
            << "Gone"
            << "" << false;
        // A bare program name is searched for in the folders of PATH.
        QTest::newRow("TryExec found on PATH")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Shell\nTryExec=sh\n") << ""
            << "Shell"
            << "" << true;
        // Other groups stand before and after the entry's own, so taking the first or the last
        // Name in the file would both be wrong. The icon stays empty although a later group has
        // one.
        QTest::newRow("keys of other groups are not the entry's")
            << QByteArray(
                   "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\nName=App\n"
                   "[Desktop Action x]\nName=Other\nIcon=other\n")
            << ""
            << "App"
            << "" << true;
        // The file itself holds Two\sWords\\, as C++ halves the backslashes. From that, \s becomes
        // a space and the double backslash a single one. Blanks before a key and around the equals
        // sign are dropped, but the one inside the icon path stays.
        QTest::newRow("escapes, comments and blanks")
            << QByteArray("# comment\n\n[Desktop Entry]\n  Type = Application\nName=Two\\sWords\\\\\nIcon=/a "
                          "b.png\n")
            << ""
            << "Two Words\\"
            << "/a b.png" << true;
        // The bytes FF and FE cannot occur in UTF-8. Each becomes one replacement character, and
        // the text around them is kept.
        QTest::newRow("invalid UTF-8 is replaced")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Bad\xff\xfe"
                          "Name\n")
            << "" << QStringLiteral("Bad\uFFFD\uFFFDName") << "" << true;
    }
    void readsOnlyTheNamingKeys() {
        QFETCH(QByteArray, text);
        QFETCH(QString, locale);
        const QString path = write(m_system, QStringLiteral("app.desktop"), text);
        // The id comes from the caller and the locale is passed in, so the result does not depend
        // on the language of the machine.
        const auto entry = DesktopEntry::read(path, QStringLiteral("app"), locale);
        // Holds for each row, also for hidden entries and links: reading succeeds, and
        // isInstalledApplication judges the entry separately.
        QVERIFY(entry);
        QTEST(entry->name, "name");
        QTEST(entry->icon, "icon");
        QTEST(entry->isInstalledApplication(), "installed");
    }

    // Of Exec only the program's file name is kept, to match windows.
    void execProgramName_data() {
        QTest::addColumn<QByteArray>("exec");
        QTest::addColumn<QString>("program");
        QTest::newRow("path and field code")
            << QByteArray("/usr/games/gnome-tetravex %U") << "gnome-tetravex";
        QTest::newRow("bare name") << QByteArray("xterm") << "xterm";
        QTest::newRow("env first") << QByteArray("env GDK_BACKEND=x11 LANG=C /opt/app/bin/app --new")
                                   << "app";
        QTest::newRow("quoted path") << QByteArray("\"/opt/My Apps/tool\" %f") << "tool";
        QTest::newRow("none") << QByteArray() << "";
    }
    void execProgramName() {
        QFETCH(QByteArray, exec);
        const QString path = write(m_system, QStringLiteral("app.desktop"),
                                   "[Desktop Entry]\nType=Application\nName=A\nExec=" + exec + "\n");
        const auto entry = DesktopEntry::read(path, QStringLiteral("app"));
        QVERIFY(entry);
        QTEST(entry->execName, "program");
    }

    // Reading gives nothing at all when the text has no entry group, when the file does not exist
    // and when it is too large.
    void rejectsWhatIsNoEntry() {
        QVERIFY(!DesktopEntry::read(write(m_system, QStringLiteral("a.desktop"), "Name=No group\n"), "a"));
        QVERIFY(!DesktopEntry::read(m_system.path() + QStringLiteral("/missing.desktop"), "missing"));
        QByteArray huge = "[Desktop Entry]\nType=Application\nName=Huge\nComment=";
        // The filler alone is as long as the limit, so together with the lines before it the file
        // is over. It is refused as a whole, although its naming keys stand at the start.
        huge.append(QByteArray(DesktopEntry::maxFileBytes, 'x'));
        QVERIFY(!DesktopEntry::read(write(m_system, QStringLiteral("huge.desktop"), huge), "huge"));
    }

    // The user's folder is searched before the system's, and the first hit decides. The last
    // lookups are about the form of an id: the one with "../" would lead to an entry written above
    // if it were simply joined to the applications folder, so it is refused for its form and not
    // for want of a file.
    void findsTheFirstFolderThatHasTheId() {
        write(m_system, QStringLiteral("org.example.Editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=System Editor\n");
        QCOMPARE(DesktopEntry::find(QStringLiteral("org.example.Editor"))->name,
                 QStringLiteral("System Editor"));
        // The user's own entry replaces the system's, and hiding it there hides the application.
        write(m_home, QStringLiteral("org.example.Editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Mine\nHidden=true\n");
        // Finding the hidden entry here shows that the search does not go on to the visible one in
        // the system's folder.
        const auto mine = DesktopEntry::find(QStringLiteral("org.example.Editor"));
        QCOMPARE(mine->name, QStringLiteral("Mine"));
        QVERIFY(!mine->isInstalledApplication());
        // Subfolders give ids with '-'.
        write(m_system, QStringLiteral("kde4/konsole.desktop"),
              "[Desktop Entry]\nType=Application\nName=K\n");
        // The slash of the subfolder becomes a dash in the id, so kde4/konsole.desktop is found as
        // kde4-konsole.
        QCOMPARE(DesktopEntry::find(QStringLiteral("kde4-konsole"))->name, QStringLiteral("K"));
        // Ids never name a path.
        QVERIFY(!DesktopEntry::find(QStringLiteral("../applications/org.example.Editor")));
        QVERIFY(!DesktopEntry::find(QString()));
    }

    // An empty id gives no info. An id without an entry still gives one, with the id as its name
    // and no url, so a caller always has something to show for it.
    void appInfo() {
        QVERIFY(!AppInfo::forBundleID(QString()));
        const auto missing = AppInfo::forBundleID(QStringLiteral("org.example.NotInstalled"));
        QVERIFY(missing);
        QCOMPARE(missing->name, QStringLiteral("org.example.NotInstalled"));
        QVERIFY(!missing->url);
        // Even an unknown application gets an icon, unless there is no icon theme to take it from.
        QVERIFY(!missing->icon().isNull() || QIcon::themeName().isEmpty());

        const QString path =
            write(m_system, QStringLiteral("org.example.Notes.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Notes.app.app\nIcon=text-x-generic\n");
        const auto notes = AppInfo::forBundleID(QStringLiteral("org.example.Notes"));
        // The url is the path of the desktop entry, not of the program.
        QCOMPARE(notes->url, std::optional<QString>(path));
        QCOMPARE(notes->name, QStringLiteral("Notes.app.app")); // a Linux name is shown as it stands
        QCOMPARE(notes->iconName, QStringLiteral("text-x-generic"));
        QVERIFY(*notes != *missing);
        // Two infos made separately for the same id must have equal hashes, or they could not be
        // found again in a hash table.
        QCOMPARE(qHash(*notes), qHash(*AppInfo::forBundleID(QStringLiteral("org.example.Notes"))));
    }

    void desktopIdOfAWindow_data() {
        QTest::addColumn<QString>("gtk");
        QTest::addColumn<QString>("kde");
        QTest::addColumn<QString>("wmClass");
        QTest::addColumn<QString>("wmInstance");
        QTest::addColumn<QString>("id");
        QTest::newRow("GTK application id first") << "org.gnome.Nautilus"
                                                  << "org.kde.dolphin"
                                                  << "Org.gnome.Nautilus"
                                                  << "org.gnome.Nautilus"
                                                  << "org.gnome.Nautilus";
        QTest::newRow("KDE desktop file as a path") << ""
                                                    << "/usr/share/applications/org.kde.dolphin.desktop"
                                                    << "dolphin"
                                                    << "dolphin"
                                                    << "org.kde.dolphin";
        QTest::newRow("KDE desktop file as an id") << ""
                                                   << "org.kde.dolphin"
                                                   << ""
                                                   << ""
                                                   << "org.kde.dolphin";
        QTest::newRow("StartupWMClass") << ""
                                        << ""
                                        << "jetbrains-idea-ce"
                                        << "jetbrains-idea-ce"
                                        << "idea";
        QTest::newRow("whole id, any case") << ""
                                            << ""
                                            << "XTerm"
                                            << "xterm"
                                            << "xterm";
        QTest::newRow("last dotted part by class") << ""
                                                   << ""
                                                   << "Gnome-terminal"
                                                   << "gnome-terminal"
                                                   << "org.gnome.gnome-terminal";
        QTest::newRow("last dotted part, any case") << ""
                                                    << ""
                                                    << "terminal"
                                                    << ""
                                                    << "org.gnome.Terminal";
        QTest::newRow("last dotted part by instance") << ""
                                                      << ""
                                                      << "Firefox-esr"
                                                      << "editor"
                                                      << "org.example.Editor";
        QTest::newRow("program the entry starts, by instance") << ""
                                                               << ""
                                                               << "Gnome-tetravex"
                                                               << "gnome-tetravex"
                                                               << "org.gnome.Tetravex";
        QTest::newRow("program the entry starts, Debian's id") << ""
                                                               << ""
                                                               << "UXTerm"
                                                               << "uxterm"
                                                               << "debian-uxterm";
        QTest::newRow("hidden entries never match") << ""
                                                    << ""
                                                    << "Secret"
                                                    << "secret"
                                                    << "";
        QTest::newRow("nothing fits") << ""
                                      << ""
                                      << "Unknown"
                                      << "unknown"
                                      << "";
        QTest::newRow("no hints") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    }
    void desktopIdOfAWindow() {
        auto entry = [](const char* id, const char* wmClass = "", bool hidden = false,
                        const char* program = "") {
            DesktopEntry e;
            e.id = QString::fromLatin1(id);
            e.execName = QString::fromLatin1(program);
            e.type = QStringLiteral("Application");
            e.startupWMClass = QString::fromLatin1(wmClass);
            e.hidden = hidden;
            return e;
        };
        const AppIdentityResolver resolver({entry("xterm"), entry("idea", "jetbrains-idea-ce"),
                                            entry("org.gnome.gnome-terminal"), entry("org.gnome.Terminal"),
                                            entry("org.example.Editor"), entry("secret", "", true, "secret"),
                                            entry("org.gnome.Tetravex", "", false, "gnome-tetravex"),
                                            entry("debian-uxterm", "", false, "uxterm")});
        QFETCH(QString, gtk);
        QFETCH(QString, kde);
        QFETCH(QString, wmClass);
        QFETCH(QString, wmInstance);
        QTEST(resolver.desktopIdFor(gtk, kde, wmClass, wmInstance), "id");
    }

    // One value is changed step by step, so each check rests on the fields set before it.
    void identityRules() {
        AppIdentity app;
        QVERIFY(app.isNull());
        QCOMPARE(app.appKey(), QString());
        app.window = 42;
        app.wmClass = QStringLiteral("XTerm");
        app.wmInstance = QStringLiteral("xterm");
        using T = AppIdentity::WindowType;
        // A window that states no type counts as regular, like normal windows, dialogs and utility
        // windows.
        for (T type : {T::None, T::Normal, T::Dialog, T::Utility}) {
            app.windowType = type;
            QVERIFY(app.isRegular());
        }
        for (T type : {T::Dock, T::Desktop, T::Notification, T::Other}) {
            app.windowType = type;
            QVERIFY(!app.isRegular());
        }
        app.windowType = T::Normal;
        // Overrides the type: the window is still Normal but no longer regular. The flag stays set
        // below, so isAllowedBy does not depend on isRegular.
        app.overrideRedirect = true;
        QVERIFY(!app.isRegular());

        // There is no desktop id yet, so the class is compared.
        QVERIFY(app.isAllowedBy({QStringLiteral("xterm")})); // the class, ignoring case
        QVERIFY(!app.isAllowedBy({QStringLiteral("org.gnome.Terminal")}));
        app.desktopId = QStringLiteral("org.gnome.Terminal");
        QVERIFY(app.isAllowedBy({QStringLiteral("org.gnome.Terminal")}));
        QVERIFY(!app.isAllowedBy({QStringLiteral("org.gnome.terminal")})); // ids compare exactly
        // An empty list allows nothing; it does not mean that there is no limit.
        QVERIFY(!app.isAllowedBy({}));

        AppIdentity other = app;
        other.window = 43;
        QCOMPARE(other.appKey(), app.appKey()); // two windows, one application
        // A window of our own process gets a different key, even when all other fields are the
        // same.
        other.ownProcess = true;
        QVERIFY(other.appKey() != app.appKey());
        // Without a name, the class is shown, even though a desktop id is set.
        QCOMPARE(app.displayName(), QStringLiteral("XTerm"));
        app.name = QStringLiteral("Terminal");
        QCOMPARE(app.displayName(), QStringLiteral("Terminal"));
    }
};

QUILLMERE_TEST_MAIN(TestAppIdentity)
#include "tst_appidentity.moc"
