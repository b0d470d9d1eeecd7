/*
 * Finds .desktop files in the applications folders and turns them into DesktopEntry values.
 * Precedence comes from the order of applicationDirs(): find() and all() walk it front to back,
 * and an earlier folder beats a later one for the same id. Both leave the parsing to read(), which
 * takes the id from its caller, undoes escapes in each value and reduces Exec to a program name.
 * Nothing is cached, so each call goes to the disk again.
 */
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QStandardPaths>

namespace {
QString unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has no partner and is kept as it is, so the `++i` below
        // stays in range.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        default:
            // Unknown escapes keep their backslash: `\"` in an Exec value must reach programName()
            // intact, which resolves it inside quotes.
            out.append(u'\\');
            out.append(next);
        }
    }
    return out;
}

bool programInstalled(const QString& program) {
    // An entry without TryExec sets no condition, so the empty name counts as installed.
    if (program.isEmpty()) return true;
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The file name of the program an Exec line starts ("env VAR=x /usr/bin/prog %U" → "prog"); the line is
// only read, never run.
QString programName(const QString& exec) {
    // Words as the Exec rules split them: spaces separate, double quotes group, "\\" escapes in quotes.
    QStringList words;
    QString word;
    // `any` remembers that the current word had a quote, so `""` still counts as a word although
    // it is empty, while a run of spaces adds none.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            word.append(exec[++i]);
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !word.isEmpty()) words.append(word);
            word.clear();
            any = false;
        } else {
            word.append(c);
        }
    }
    if (any || !word.isEmpty()) words.append(word);
    qsizetype i = 0;
    if (words.value(0) == QLatin1String("env")) {
        ++i;
        while (i < words.size() && (words[i].contains(u'=') || words[i].startsWith(u'-')))
            ++i;
    }
    // value() gives an empty string past the end, so an empty Exec or a lone "env" yields "". A
    // name without a slash comes back whole.
    return words.value(i).section(u'/', -1);
}

// The desktop id of a file below an applications folder.
QString idFor(const QString& dir, const QString& file) {
    // With dir "/usr/share/applications", the file "/usr/share/applications/kde4/konsole.desktop"
    // becomes "kde4/konsole.desktop", then "kde4/konsole", then "kde4-konsole". The chop relies on
    // the "*.desktop" filter in all().
    QString rel = QDir(dir).relativeFilePath(file);
    rel.chop(int(qstrlen(".desktop")));
    rel.replace(u'/', u'-');
    return rel;
}
} // namespace

bool DesktopEntry::isInstalledApplication() const {
    return type == QLatin1String("Application") && !hidden && programInstalled(tryExec);
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QString& id,
                                               const QString& locale) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) return std::nullopt;
    // The read is capped as well, so a file that grows after the size check still cannot fill
    // memory.
    const QString text = QString::fromUtf8(file.read(maxFileBytes)); // invalid UTF-8 becomes U+FFFD

    const QString ll_CC = locale.isEmpty() ? QLocale().name() : locale; // "de_DE"
    // "de_DE" gives "de". A locale without an underscore gives itself, and the ll_CC branch below
    // then takes its names.
    const QString ll = ll_CC.section(u'_', 0, 0);
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool inGroup = false, sawGroup = false;
    QString plainName, llName, llCCName;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Later groups, such as "[Desktop Action new]", have their own Name and Exec, which
            // would overwrite the application's if parsing went on.
            if (sawGroup && inGroup) break; // the main group is done
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QStringView key = line.left(eq).trimmed();
        // Only the first '=' separates, so "Exec=env A=b prog" keeps "env A=b prog" as its value.
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name"))
            plainName = value;
        else if (key == QString(QStringLiteral("Name[") + ll_CC + u']'))
            llCCName = value;
        else if (key == QString(QStringLiteral("Name[") + ll + u']'))
            llName = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Type"))
            entry.type = value;
        else if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("Exec"))
            entry.execName = programName(value);
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    if (!sawGroup) return std::nullopt;
    // An empty translation counts as missing: for "de_DE", Name[de] is used when Name[de_DE] is
    // absent or blank, then plain Name.
    entry.name = !llCCName.isEmpty() ? llCCName : !llName.isEmpty() ? llName : plainName;
    return entry;
}

QStringList DesktopEntry::applicationDirs() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs.append(home + QStringLiteral("/applications"));
    QString data = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data.isEmpty()) data = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : data.split(u':', Qt::SkipEmptyParts))
        dirs.append(dir + QStringLiteral("/applications"));
    // Keeps the first occurrence, so a folder listed twice holds its higher place and is scanned
    // once.
    dirs.removeDuplicates();
    return dirs;
}

std::optional<DesktopEntry> DesktopEntry::find(const QString& id) {
    // The id becomes part of a file path below, so one with a slash, which could lead to another
    // folder, is refused, as is a leading dot.
    if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.')) return std::nullopt;
    for (const QString& dir : applicationDirs()) {
        const QString direct = dir + u'/' + id + QStringLiteral(".desktop");
        // The first folder that has the file decides: when read() gives nothing for it, later
        // folders are not tried.
        if (QFileInfo::exists(direct)) return read(direct, id);
    }
    // Entries in subfolders ("kde4/konsole.desktop" is "kde4-konsole").
    if (id.contains(u'-')) {
        // Parses every entry to find one, so it comes last and only for ids with a '-', which may
        // stand for a subfolder.
        for (const DesktopEntry& entry : all())
            if (entry.id == id) return entry;
    }
    return std::nullopt;
}

QList<DesktopEntry> DesktopEntry::all() {
    QMap<QString, DesktopEntry> byId;
    for (const QString& dir : applicationDirs()) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString id = idFor(dir, file);
            // A Hidden entry is stored too and so masks the same id in later folders. A file that
            // read() rejects leaves its id open for them.
            if (byId.contains(id)) continue;
            if (auto entry = read(file, id)) byId.insert(id, *entry);
        }
    }
    return byId.values();
}
