#include "notes/Export.h"

#include "app/AppState.h"
#include "app/DateFormatting.h"
#include "app/Formatters.h"
#include "model/Anchor.h"
#include "model/Clock.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Text.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxNameCharacters = 80;
// Counted in bytes, as Linux file systems do, so a title in a multi-byte script can reach this
// limit before the 80 characters.
constexpr int maxFileNameBytes = 255;
// Room for the longer of ".md" and a " N" suffix of up to seven digits.
constexpr int nameSuffixBytes = 8;
// Seven digits plus the leading space make the eight bytes of nameSuffixBytes; raise one only
// together with the other.
constexpr int maxFolderNumber = 9999999;

// A slash would split the path. Control characters count too, so a line break or tab in a title
// becomes a space rather than part of a file name.
bool isReplacedCharacter(QChar c) {
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case 0x7f:
        return true;
    default:
        return c.unicode() < 0x20;
    }
}

// Separator_Space also covers spaces beyond ASCII, such as the no-break space.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The first max user-perceived characters of text whose UTF-8 form fits maxBytes.
QString cutAtGraphemes(const QString& text, int maxCharacters, int maxBytes) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    int characters = 0;
    int bytes = 0;
    while (characters < maxCharacters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        if (splitsSurrogatePair(text, next)) continue;
        const int pieceBytes = int(text.mid(end, next - end).toUtf8().size());
        if (bytes + pieceBytes > maxBytes) break;
        bytes += pieceBytes;
        end = next;
        ++characters;
    }
    return text.left(end);
}

// An unrecognised kind reads as "Web".
QString kindWord(const QString& raw) {
    if (raw == QLatin1String("pdf")) return QStringLiteral("PDF");
    if (raw == QLatin1String("youtube")) return QStringLiteral("YouTube");
    return QStringLiteral("Web");
}

// An unrecognised status reads as "To Study".
QString statusWord(const QString& raw) {
    if (raw == QLatin1String("inProgress")) return QStringLiteral("In Progress");
    if (raw == QLatin1String("done")) return QStringLiteral("Done");
    return QStringLiteral("To Study");
}

// Gives nothing when the stored pair yields no anchor, a Markdown link when the resource can link
// to it, and otherwise the bare label. The resource must not be null.
QString anchorSuffix(const Resource* resource, const QString& kind, double value) {
    const auto anchor = Anchor::fromStored(kind, value);
    if (!anchor) return {};
    const auto link = resource->link(*anchor);
    if (link)
        return QStringLiteral(" — [") + anchor->label() + QStringLiteral("](") + *link + QLatin1Char(')');
    return QStringLiteral(" — ") + anchor->label();
}

// Works on its own copy of the list, so the resource keeps its order. The stable sort leaves items
// with equal times in the order they came.
template <typename T> QList<T*> sortedBy(QList<T*> list, bool (*less)(const T*, const T*)) {
    std::stable_sort(list.begin(), list.end(), [less](T* a, T* b) { return less(a, b); });
    return list;
}

// Spans [start, end) of the code spans in one line: a run of backticks up to the next run of the
// same length. Each run's next run of its length is found in one pass from the end, so a line with
// many unmatched runs stays linear.
QList<std::pair<qsizetype, qsizetype>> codeSpans(QStringView line) {
    struct Run {
        qsizetype start;
        qsizetype length;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i] != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && line[i] == QLatin1Char('`'))
            ++i;
        runs.push_back({start, i - start});
    }
    std::vector<size_t> nextOfLength(runs.size(), runs.size());
    std::unordered_map<qsizetype, size_t> seen;
    for (size_t k = runs.size(); k-- > 0;) {
        const auto found = seen.find(runs[k].length);
        if (found != seen.end()) nextOfLength[k] = found->second;
        seen[runs[k].length] = k;
    }
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (size_t k = 0; k < runs.size();) {
        const size_t closer = nextOfLength[k];
        if (closer == runs.size()) {
            ++k;
            continue;
        }
        spans.append({runs[k].start, runs[closer].start + runs[closer].length});
        k = closer + 1;
    }
    return spans;
}

enum class CopyResult { Copied, SourceUnavailable, TargetTaken, Failed };

// Writes all of size bytes of data to fd; false with errno set (a write of nothing reads as a full disk).
bool writeAll(int fd, const char* data, qsizetype size) {
    for (qsizetype done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        done += w;
    }
    return true;
}

// Copies one file into a new file of dir; the target must not exist. A missing or unsafe source (not a
// regular file, a link) and a taken name copy nothing; any other failure leaves no partial file.
CopyResult copyIntoNewFile(const QString& source, int dir, const QByteArray& target) {
    const QByteArray from = QFile::encodeName(source);
    // Non-blocking, so a FIFO swapped in for the image is never waited on.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return CopyResult::SourceUnavailable;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return CopyResult::SourceUnavailable;
    }
    const int out =
        ::openat(dir, target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const int why = errno;
        ::close(in);
        errno = why;
        return why == EEXIST ? CopyResult::TargetTaken : CopyResult::Failed;
    }
    bool ok = true;
    bool useCopyRange = true;
    char buffer[128 * 1024];
    while (true) {
        if (useCopyRange) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                useCopyRange = false;
                continue;
            }
            ok = false;
            break;
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            ok = false;
            break;
        }
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    const int why = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
    } else {
        errno = why;
    }
    ::close(in);
    if (!ok) {
        const int failure = errno;
        ::unlinkat(dir, target.constData(), 0);
        errno = failure;
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

// Writes data into a new file of dir under a temporary name and renames it to name.
bool writeNewFileAt(int dir, const QByteArray& name, const QByteArray& data) {
    const QByteArray temporary = QByteArrayLiteral(".") + QByteArray::number(::getpid()) + ".md.part";
    const int fd =
        ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data.constData(), data.size());
    if (ok && ::fdatasync(fd) != 0) ok = false;
    const int why = errno;
    if (::close(fd) != 0 && ok) ok = false;
    else errno = why;
    if (ok && ::renameat(dir, temporary.constData(), dir, name.constData()) != 0) ok = false;
    if (!ok) {
        const int failure = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        errno = failure;
    }
    return ok;
}

// The permission bits a new folder gets from the process's umask, read without changing it.
mode_t folderMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(0777 & ~mask);
            }
        }
    }
    return 0755;
}

// Reads the current errno, so call it before anything else can overwrite the value.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool g_nativePanel = true;

std::function<void(const QString&)>& stepHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

const QByteArray exportFolderPrefix = QByteArrayLiteral(".quillmere-export-");

// An export's building folder is left alone this long after its last change, so another window's
// export in progress is never taken for a leftover.
constexpr time_t leftoverAgeSeconds = 60;
constexpr int maxRemovalDepth = 16;

QByteArray newExportFolderName() {
    return exportFolderPrefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

// Exactly the names newExportFolderName makes.
bool isExportFolderName(const QByteArray& name) {
    if (!name.startsWith(exportFolderPrefix)) return false;
    const QByteArray suffix = name.mid(exportFolderPrefix.size());
    bool ok = false;
    const qulonglong value = suffix.toULongLong(&ok, 36);
    return ok && QByteArray::number(value, 36) == suffix;
}

// The names in the open folder dir, read through a descriptor of its own that shares no read position.
QList<QByteArray> entryNames(int dir) {
    QList<QByteArray> names;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* stream = ::fdopendir(listing);
    if (!stream) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    ::closedir(stream);
    return names;
}

// Removes everything inside the open folder dir, never following a link: a link is removed itself, and
// a sub-folder is entered only through a descriptor opened without following one.
void removeEntriesAt(int dir, int depth = 0) {
    for (const QByteArray& name : entryNames(dir)) {
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dir, name.constData(), 0);
            continue;
        }
        if (depth >= maxRemovalDepth) continue;
        const int sub = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        struct stat opened {};
        if (::fstat(sub, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
            removeEntriesAt(sub, depth + 1);
        ::close(sub);
        ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
    }
}

// Removes the building folder name of parent, open as dir, with what is in it.
void removeExportFolder(int parent, const QByteArray& name, int dir) {
    removeEntriesAt(dir);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// Removes the building folders that earlier exports into parent left when they were killed: this user's
// real folders under an export's own name, unchanged for a while and not held by a running export.
void removeLeftoverExports(int parent) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const QByteArray& name : entryNames(parent)) {
        if (!isExportFolderName(name)) continue;
        struct stat st {};
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now.tv_sec - st.st_mtim.tv_sec <= leftoverAgeSeconds) continue;
        const int dir = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat opened {};
        const bool same =
            ::fstat(dir, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
        // A running export holds its folder locked.
        if (same && ::flock(dir, LOCK_EX | LOCK_NB) == 0) removeExportFolder(parent, name, dir);
        ::close(dir);
    }
}

// The folder an export is built in, beside its final place and hidden; renamed into place when whole,
// removed with what was written into it otherwise. It is held locked while it is built.
class ExportFolder {
public:
    explicit ExportFolder(int parent) : m_parent(parent) {}
    ~ExportFolder() {
        if (m_done) return;
        const int why = errno;
        if (m_assets >= 0) ::close(m_assets);
        if (m_dir >= 0) {
            removeExportFolder(m_parent, m_name, m_dir);
            ::close(m_dir);
        } else if (!m_name.isEmpty()) {
            ::unlinkat(m_parent, m_name.constData(), AT_REMOVEDIR);
        }
        errno = why;
    }
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    // Makes the folder, private to this user while it is built, and opens it without following a link.
    bool create() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = newExportFolderName();
            if (::mkdirat(m_parent, name.constData(), 0700) == 0) {
                m_name = name;
                break;
            }
            if (errno != EEXIST) return false;
        }
        if (m_name.isEmpty()) return false;
        step();
        m_dir = ::openat(m_parent, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_dir < 0) return false;
        // Someone who swapped in a folder of their own under the name gets nothing written into it.
        if (::fstat(m_dir, &m_stat) != 0) return false;
        if (m_stat.st_uid != ::geteuid()) {
            ::close(m_dir);
            m_dir = -1;
            errno = EPERM;
            return false;
        }
        // A file system without locks still gets the export; only the sweep of leftovers relies on it.
        ::flock(m_dir, LOCK_EX | LOCK_NB);
        return true;
    }

    bool createAssets() {
        if (::mkdirat(m_dir, "assets", 0777) != 0) return false;
        m_assets = ::openat(m_dir, "assets", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return m_assets >= 0;
    }

    int dir() const { return m_dir; }
    int assets() const { return m_assets; }
    void copied() const { step(); }

    // Renames the whole folder to the first free name of base, base + " 2", …; returns its name.
    std::optional<QString> publish(const QString& base) {
        step();
        if (::fchmod(m_dir, folderMode()) != 0) return std::nullopt;
        if (!stillOurs()) return std::nullopt;
        QString name = base;
        for (int n = 2;; ++n) {
            const QByteArray target = QFile::encodeName(name);
            if (renameNoReplace(target)) break;
            if (errno != EEXIST || n > maxFolderNumber) return std::nullopt;
            name = base + QLatin1Char(' ') + QString::number(n);
        }
        m_done = true;
        ::close(m_dir);
        if (m_assets >= 0) ::close(m_assets);
        return name;
    }

private:
    void step() const {
        if (stepHook()) stepHook()(QFile::decodeName(m_name));
    }

    bool stillOurs() const {
        struct stat now {};
        if (::fstatat(m_parent, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (now.st_dev != m_stat.st_dev || now.st_ino != m_stat.st_ino) {
            errno = EPERM;
            return false;
        }
        return true;
    }

    bool renameNoReplace(const QByteArray& target) {
        if (::renameat2(m_parent, m_name.constData(), m_parent, target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without that flag: claim the name with an empty folder, then replace it (a
        // rename replaces an empty folder and nothing else).
        if (::mkdirat(m_parent, target.constData(), 0700) != 0) return false;
        if (::renameat(m_parent, m_name.constData(), m_parent, target.constData()) == 0) return true;
        const int why = errno;
        ::unlinkat(m_parent, target.constData(), AT_REMOVEDIR);
        errno = why;
        return false;
    }

    int m_parent;
    int m_dir = -1;
    int m_assets = -1;
    struct stat m_stat {};
    QByteArray m_name;
    bool m_done = false;
};

// Hands out a reference to one function-local object, which the setter assigns through and
// exportMarkdown reads.
std::function<QString()>& folderPickerOverride() {
    static std::function<QString()> picker;
    return picker;
}

} // namespace

// Works in two passes: the first collects the excluded ranges in ascending order, the second walks
// the token matches and copies the text between them. A null resource, or notes without "[",
// return unchanged.
QString linkifyAnchors(const QString& notes, const Resource* resource) {
    if (!resource || !notes.contains(QLatin1Char('['))) return notes;
    // The parts no token is read in: fenced blocks, fences included, and code spans.
    QList<std::pair<qsizetype, qsizetype>> excluded;
    qsizetype fenceStart = -1;
    // The comparison includes the end, so an empty last line is visited too; lineStart then moves
    // past the size and the loop stops.
    for (qsizetype lineStart = 0; lineStart <= notes.size();) {
        qsizetype lineEnd = notes.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) lineEnd = notes.size();
        const QStringView line = QStringView(notes).mid(lineStart, lineEnd - lineStart);
        if (NotesFormat::isFence(line)) {
            // Fence lines pair up in turn: one opens a block, the next closes it. Lines in between
            // are not searched for code spans, since the whole block is excluded.
            if (fenceStart < 0) {
                fenceStart = lineStart;
            } else {
                excluded.append({fenceStart, lineEnd});
                fenceStart = -1;
            }
        } else if (fenceStart < 0 && line.contains(QLatin1Char('`'))) {
            // Spans are relative to the line and are shifted to positions in the notes: [2, 5) in
            // a line starting at 10 becomes [12, 15).
            for (const auto& [a, b] : codeSpans(line))
                excluded.append({lineStart + a, lineStart + b});
        }
        lineStart = lineEnd + 1;
    }
    // A fence that is never closed excludes everything up to the end of the notes.
    if (fenceStart >= 0) excluded.append({fenceStart, notes.size()});

    QString out;
    out.reserve(notes.size() + notes.size() / 4);
    qsizetype done = 0;
    qsizetype next = 0; // the first excluded part that may still meet a match
    auto it = Anchor::tokenRegex().globalMatch(notes);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        // Matches and excluded parts both ascend, so a part ending at or before this match cannot
        // meet a later one, and the index never moves back.
        while (next < excluded.size() && excluded[next].second <= start)
            ++next;
        // The part at the index ends after the match starts, so beginning before the match ends is
        // enough to prove an overlap.
        if (next < excluded.size() && excluded[next].first < end) continue;
        if (end < notes.size() && notes[end] == QLatin1Char('(')) continue; // the learner's own link
        const auto anchor = Anchor::fromMatch(m, notes);
        if (!anchor) continue;
        const auto link = resource->link(*anchor);
        if (!link) continue;
        // A skipped token leaves done where it was, so its text is copied as typed with the next
        // slice or with the tail after the loop.
        out += QStringView(notes).mid(done, start - done);
        out += QLatin1Char('[') + anchor->label() + QStringLiteral("](") + *link + QLatin1Char(')');
        done = end;
    }
    out += QStringView(notes).mid(done);
    return out;
}

QString exportFolderName(const QString& title) {
    QString name = title;
    // Replacing instead of deleting keeps words apart: "C/C++" becomes "C C++".
    for (QChar& c : name)
        if (isReplacedCharacter(c)) c = QLatin1Char(' ');
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && isBlank(name[start]))
        ++start;
    while (end > start && isBlank(name[end - 1]))
        --end;
    name = name.mid(start, end - start);
    // A leading dot would make the folder hidden, and "." or ".." would name an existing
    // directory; ".." becomes "_.".
    if (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("Quillmere Export");
    // The byte limit here is 255 - 8 = 247, which leaves room for ".md" or a folder number.
    return cutAtGraphemes(name, maxNameCharacters, maxFileNameBytes - nameSuffixBytes);
}

// Orders by creation time, unlike the Highlights tab, which goes by anchor value first.
bool exportSortHighlights(const Highlight* a, const Highlight* b) {
    return a->createdAt() < b->createdAt();
}
bool exportSortSnips(const Snip* a, const Snip* b) {
    return a->createdAt() < b->createdAt();
}
bool exportSortCaptures(const CaptureItem* a, const CaptureItem* b) {
    return a->createdAt() < b->createdAt();
}

// Only builds a string and touches no file. It does not check for null, so the caller must; a
// section without content leaves out its heading.
QString markdownDocument(const Resource* resource) {
    QString doc = QStringLiteral("# ") + resource->title() + QStringLiteral("\n\n");
    if (const auto url = resource->urlString())
        doc += QStringLiteral("- **Source:** <") + *url + QStringLiteral(">\n");
    doc += QStringLiteral("- **Type:** ") + kindWord(resource->kindRaw()) + QLatin1Char('\n');
    doc += QStringLiteral("- **Status:** ") + statusWord(resource->statusRaw()) + QStringLiteral(" (") +
           percentText(resource->progress()) + QStringLiteral(")\n");
    doc += QStringLiteral("- **Exported:** ") + abbreviatedDateTimeText(Clock::now()) + QLatin1Char('\n');

    const QString notes = resource->notes().trimmed();
    if (!notes.isEmpty())
        doc += QStringLiteral("\n## Notes\n\n") + linkifyAnchors(notes, resource) + QLatin1Char('\n');

    const auto highlights = sortedBy(resource->highlights(), exportSortHighlights);
    if (!highlights.isEmpty()) {
        doc += QStringLiteral("\n## Highlights\n");
        const std::pair<const char*, const char*> categories[] = {
            {"keyIdea", "Key Idea"}, {"confusing", "Confusing / Review"}, {"example", "Example / Code"}};
        // One pass per category fixes the order of the headings while each section keeps the order
        // of creation.
        for (const auto& [raw, heading] : categories) {
            QString section;
            for (const Highlight* h : highlights) {
                const QString category = h->categoryRaw();
                const bool known =
                    category == QLatin1String("confusing") || category == QLatin1String("example");
                // An unknown or empty category is filed under "Key Idea", so the highlight still
                // appears in the document.
                const QString effective = known ? category : QStringLiteral("keyIdea");
                if (effective != QLatin1String(raw)) continue;
                QString text = h->text();
                // A line break could end the list item early, so the text is put on one line.
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                section += QStringLiteral("- ") + text +
                           anchorSuffix(resource, h->anchorKind(), h->anchorValue()) + QLatin1Char('\n');
            }
            if (!section.isEmpty())
                doc += QStringLiteral("\n### ") + QLatin1String(heading) + QStringLiteral("\n\n") + section;
        }
    }

    const auto snips = sortedBy(resource->snips(), exportSortSnips);
    if (!snips.isEmpty()) {
        doc += QStringLiteral("\n## Snips\n");
        for (const Snip* s : snips) {
            doc += QLatin1Char('\n') + NotesFormat::snipImageMarkdown(s->fileName()) +
                   anchorSuffix(resource, s->anchorKind(), s->anchorValue()) + QLatin1Char('\n');
            const QString ocr = s->ocrText().trimmed();
            if (!ocr.isEmpty()) doc += NotesFormat::ocrBlock(ocr);
        }
    }

    const auto captures = sortedBy(resource->captures(), exportSortCaptures);
    // The first pass takes the lookups, the second every other kind, so no capture is lost to an
    // unknown kind.
    for (const bool lookup : {true, false}) {
        QString section;
        for (const CaptureItem* c : captures) {
            if ((c->kindRaw() == QLatin1String("lookup")) != lookup) continue;
            section += QStringLiteral("- [") + (c->isDone() ? QLatin1Char('x') : QLatin1Char(' ')) +
                       QStringLiteral("] ") + c->text() +
                       anchorSuffix(resource, c->anchorKind(), c->anchorValue()) + QLatin1Char('\n');
        }
        if (!section.isEmpty())
            doc += QStringLiteral("\n## ") +
                   (lookup ? QStringLiteral("Rabbit-Hole Queue") : QStringLiteral("Thought Parking Lot")) +
                   QStringLiteral("\n\n") + section;
    }
    return doc;
}

QString writeMarkdownExport(const Resource* resource, const QString& parent, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    if (!resource) return fail(QStringLiteral("no resource"));
    const QString name = exportFolderName(resource->title());
    const QString parentPath = QDir(parent).absolutePath();
    const int parentFd =
        ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return fail(errnoText());
    struct CloseParent {
        int fd;
        ~CloseParent() { ::close(fd); }
    } closeParent{parentFd};

    // Everything is written relative to the folder's own descriptor, into a folder nobody else can
    // enter, which takes its name only when whole: no name inside it can be redirected elsewhere, and a
    // folder under the export's name is never a partial one.
    removeLeftoverExports(parentFd);
    ExportFolder folder(parentFd);
    if (!folder.create()) return fail(errnoText());

    if (!resource->snips().isEmpty()) {
        if (!folder.createAssets()) return fail(errnoText());
        for (const Snip* snip : resource->snips()) {
            // Only a safe name that resolves to a file inside "Snips"; a missing image is skipped, and so
            // is a second snip of the same name.
            const auto source = snipFilePath(snip->fileName());
            if (!source) continue;
            const QByteArray target = QFile::encodeName(snip->fileName());
            switch (copyIntoNewFile(*source, folder.assets(), target)) {
            case CopyResult::Copied:
                folder.copied();
                break;
            case CopyResult::SourceUnavailable:
            case CopyResult::TargetTaken:
                break;
            case CopyResult::Failed:
                return fail(errnoText());
            }
        }
    }

    const QByteArray text = markdownDocument(resource).toUtf8();
    const QByteArray document = QFile::encodeName(name + QStringLiteral(".md"));
    if (!writeNewFileAt(folder.dir(), document, text)) return fail(errnoText());
    const auto published = folder.publish(name);
    if (!published) return fail(errnoText());
    return parentPath + QLatin1Char('/') + *published;
}

void setExportStepHookForTesting(std::function<void(const QString&)> hook) {
    stepHook() = std::move(hook);
}

void setExportPanelNative(bool native) {
    g_nativePanel = native;
}

// An empty function brings the real panel back.
void setExportFolderPickerForTesting(std::function<QString()> picker) {
    folderPickerOverride() = std::move(picker);
}

void exportMarkdown(Resource* resource) {
    if (!resource) return;
    // The panel runs its own event loop, during which the resource may be deleted; the guard then
    // turns null and is tested before the export.
    const QPointer<Resource> guard(resource);
    QString parent;
    if (folderPickerOverride()) {
        parent = folderPickerOverride()();
    } else {
        QFileDialog panel(QApplication::activeWindow());
        panel.setObjectName(QStringLiteral("exportPanel"));
        panel.setWindowTitle(QStringLiteral("Choose where to save the Markdown folder for “") +
                             resource->title() + QStringLiteral("”"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setOption(QFileDialog::DontUseNativeDialog, !g_nativePanel);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
        panel.setWindowModality(Qt::WindowModal);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        parent = panel.selectedFiles().constFirst();
    }
    if (parent.isEmpty() || !guard) return;
    const QString folder = writeMarkdownExport(guard, parent);
    AppState& app = AppState::shared();
    if (folder.isEmpty()) {
        app.showToast(QStringLiteral("Export failed"), QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    // The toast appears only when revealInFinder returns true; the longer message is handed to
    // that call.
    if (app.revealInFinder(
            folder, QStringLiteral("Exported Markdown · The file manager opens after this Focus Session")))
        app.showToast(QStringLiteral("Exported Markdown"), QStringLiteral("square.and.arrow.up"));
}
