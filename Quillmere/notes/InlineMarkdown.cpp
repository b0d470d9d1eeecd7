#include "notes/InlineMarkdown.h"

#include "model/Anchor.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

// The parser follows the usual inline algorithm: one left-to-right scan that makes text, code and
// autolink nodes and records delimiter runs and brackets, links built when a "]" finds its bracket,
// then the delimiter pass that turns matched runs of "*" and "_" into emphasis. Every scan is bounded or
// remembered, so a line is parsed in time linear in its length.
namespace {

struct Entity {
    const char* name;
    char32_t first;
    char32_t second;
};

constexpr Entity entities[] = {
#include "notes/HtmlEntities.inc"
};

// The character reference at s[at] ("&name;", "&#123;", "&#x1F;"): its length, with its text in out;
// 0 when there is none (an unknown name, no ";", too many digits).
qsizetype decodeEntity(QStringView s, qsizetype at, QString* out) {
    const qsizetype n = s.size();
    qsizetype i = at + 1;
    if (i < n && s[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && (s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'));
        if (hex) ++i;
        const qsizetype start = i;
        const int maxDigits = hex ? 6 : 7;
        char32_t value = 0;
        while (i < n && i - start < maxDigits) {
            const char16_t u = s[i].unicode();
            const int digit = u >= '0' && u <= '9'           ? u - '0'
                              : hex && u >= 'a' && u <= 'f' ? u - 'a' + 10
                              : hex && u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                            : -1;
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            ++i;
        }
        if (i == start || i >= n || s[i] != QLatin1Char(';')) return 0;
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
        *out = QString::fromUcs4(&value, 1);
        return i + 1 - at;
    }
    const qsizetype start = i;
    char name[33];
    auto isAlnum = [](char16_t u) {
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    };
    while (i < n && i - start < 32 && isAlnum(s[i].unicode())) {
        name[i - start] = char(s[i].unicode());
        ++i;
    }
    if (i == start || i >= n || s[i] != QLatin1Char(';')) return 0;
    name[i - start] = 0;
    const auto found = std::lower_bound(std::begin(entities), std::end(entities), name,
                                        [](const Entity& e, const char* key) { return std::strcmp(e.name, key) < 0; });
    if (found == std::end(entities) || std::strcmp(found->name, name) != 0) return 0;
    const char32_t points[] = {found->first, found->second};
    *out = QString::fromUcs4(points, found->second ? 2 : 1);
    return i + 1 - at;
}

// A piece of the parse tree. Text and Code hold text and no children, the other kinds hold
// children and no text. href is set for links and images, though flatten uses it only for links.
struct Node {
    enum Kind { Text, Code, Emphasis, Strong, Link, Image };
    Kind kind = Text;
    QString text;
    QString href;
    std::list<Node> children;
    bool marker = false; // a delimiter run or bracket: text that later steps may still change
};
using NodeList = std::list<Node>;

// Delimiter runs in a list linked by index, in text order; an index is never reused, so comparing
// indexes compares positions.
struct Delimiter {
    NodeList::iterator node;
    QChar ch;
    int length;
    int originalLength;
    bool canOpen;
    bool canClose;
    int prev = -1;
    int next = -1;
};

struct Bracket {
    NodeList::iterator node;
    bool image;
    int delimiterBottom; // the index of the first delimiter after it
};

// The most parentheses a link destination may nest (bounds the scan of a destination).
constexpr int maxDestinationParens = 32;

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') ||
           (u >= '{' && u <= '~');
}

// Symbols count as punctuation too, so a currency or math sign beside a run affects flanking just
// as a comma does.
bool isPunctuation(QChar c) {
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

class Parser {
public:
    Parser(QStringView text, bool anchorTokens) : s(text), anchors(anchorTokens) {}

    NodeList parse() {
        while (pos < s.size()) {
            const QChar c = s[pos];
            if (c == QLatin1Char('\\')) {
                if (pos + 1 < s.size() && isAsciiPunctuation(s[pos + 1])) {
                    appendText(s.mid(pos + 1, 1));
                    pos += 2;
                } else {
                    appendText(s.mid(pos, 1));
                    ++pos;
                }
            } else if (c == QLatin1Char('`')) {
                scanCodeSpan();
            } else if (c == QLatin1Char('<')) {
                if (!scanAutolink()) {
                    appendText(s.mid(pos, 1));
                    ++pos;
                }
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
                scanDelimiterRun(c);
            } else if (c == QLatin1Char('&')) {
                QString decoded;
                const qsizetype length = decodeEntity(s, pos, &decoded);
                if (length > 0) {
                    appendText(decoded);
                    pos += length;
                } else {
                    appendText(s.mid(pos, 1));
                    ++pos;
                }
            } else if (c == QLatin1Char('[')) {
                if (!scanAnchorToken()) pushBracket(false, 1);
            } else if (c == QLatin1Char('!') && pos + 1 < s.size() && s[pos + 1] == QLatin1Char('[')) {
                pushBracket(true, 2);
            } else if (c == QLatin1Char(']')) {
                closeBracket();
            } else {
                qsizetype end = pos + 1;
                while (end < s.size() && !isSpecial(s[end]))
                    ++end;
                appendText(s.mid(pos, end - pos));
                pos = end;
            }
        }
        processEmphasis(0);
        return std::move(nodes);
    }

private:
    static bool isSpecial(QChar c) {
        switch (c.unicode()) {
        case '\\':
        case '`':
        case '&':
        case '<':
        case '*':
        case '_':
        case '[':
        case '!':
        case ']':
            return true;
        default:
            return false;
        }
    }

    // The returned iterator stays good while other nodes are added, erased or spliced, so a
    // Delimiter or Bracket can keep it.
    NodeList::iterator appendNode(Node node) {
        nodes.push_back(std::move(node));
        return std::prev(nodes.end());
    }

    void appendText(QStringView text) {
        // Plain text merges into a plain text node before it unless that node is a delimiter or bracket.
        if (!nodes.empty() && nodes.back().kind == Node::Text && !nodes.back().marker) {
            // Markers are kept out of this merge because processEmphasis chops characters off the
            // end of their text and closeBracket erases the opener's node outright.
            nodes.back().text += text;
            return;
        }
        Node node;
        node.text = text.toString();
        appendNode(std::move(node));
    }

    void scanCodeSpan() {
        qsizetype start = pos;
        qsizetype n = 0;
        while (pos < s.size() && s[pos] == QLatin1Char('`')) {
            ++pos;
            ++n;
        }
        // The closing run is the next run of exactly n backticks.
        const std::vector<qsizetype>& closers = backtickRuns()[n];
        const auto closer = std::lower_bound(closers.begin(), closers.end(), pos);
        if (closer != closers.end()) {
            const qsizetype runStart = *closer;
            QString content = s.mid(pos, runStart - pos).toString();
            const bool allSpaces = content.count(QLatin1Char(' ')) == content.size();
            if (content.size() >= 2 && !allSpaces && content.front() == QLatin1Char(' ') &&
                content.back() == QLatin1Char(' '))
                content = content.mid(1, content.size() - 2);
            Node node;
            node.kind = Node::Code;
            node.text = content;
            appendNode(std::move(node));
            pos = runStart + n;
            return;
        }
        appendText(s.mid(start, n));
    }

    // The starts of the line's backtick runs by their length, found once.
    std::unordered_map<qsizetype, std::vector<qsizetype>>& backtickRuns() {
        if (!backticksFound) {
            backticksFound = true;
            for (qsizetype i = 0; i < s.size();) {
                if (s[i] != QLatin1Char('`')) {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < s.size() && s[i] == QLatin1Char('`'))
                    ++i;
                backticks[i - start].push_back(start);
            }
        }
        return backticks;
    }

    // An anchor token "[p.4]", "[1:05]", "[40%]" as typed (not escaped, not in a code span), not the text
    // of a link of the learner's own: a link to the anchor, like a link written out.
    bool scanAnchorToken() {
        if (!anchors) return false;
        const auto m = Anchor::tokenRegex().match(s, pos, QRegularExpression::NormalMatch,
                                                  QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) return false;
        const qsizetype end = m.capturedEnd(0);
        if (end < s.size() && s[end] == QLatin1Char('(')) return false;
        const auto anchor = Anchor::fromMatch(m, s);
        if (!anchor) return false;
        Node link;
        link.kind = Node::Link;
        link.href = anchor->urlText();
        Node label;
        label.text = anchor->label();
        link.children.push_back(std::move(label));
        appendNode(std::move(link));
        inactiveBelow = brackets.size(); // no links inside links
        pos = end;
        return true;
    }

    bool scanAutolink() {
        static const QRegularExpression uri(
            QStringLiteral("\\A<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^<>\\x00-\\x20]*)>"));
        static const QRegularExpression email(QStringLiteral(
            "\\A<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?"
            "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?)*)>"));
        // Neither form holds "<", ">" or a space: the candidate ends at the first of them.
        qsizetype end = pos + 1;
        while (end < s.size() && s[end] != QLatin1Char('>') && s[end] != QLatin1Char('<') &&
               s[end].unicode() > 0x20)
            ++end;
        if (end >= s.size() || s[end] != QLatin1Char('>')) return false;
        const QStringView rest = s.mid(pos, end + 1 - pos);
        auto m = uri.match(rest);
        QString href;
        if (m.hasMatch()) {
            href = m.captured(1);
        } else {
            m = email.match(rest);
            if (!m.hasMatch()) return false;
            href = QStringLiteral("mailto:") + m.captured(1);
        }
        Node link;
        link.kind = Node::Link;
        link.href = href;
        Node text;
        text.text = m.captured(1);
        link.children.push_back(std::move(text));
        appendNode(std::move(link));
        pos += m.capturedLength(0);
        return true;
    }

    void scanDelimiterRun(QChar c) {
        const qsizetype start = pos;
        while (pos < s.size() && s[pos] == c)
            ++pos;
        const QChar before = start > 0 ? s[start - 1] : QLatin1Char(' ');
        const QChar after = pos < s.size() ? s[pos] : QLatin1Char(' ');
        const bool leftFlanking =
            !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
        const bool rightFlanking =
            !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (c == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        Node node;
        node.text = s.mid(start, pos - start).toString();
        node.marker = true;
        auto it = appendNode(std::move(node));
        const int length = int(pos - start);
        Delimiter d{it, c, length, length, canOpen, canClose};
        d.prev = lastDelimiter;
        const int index = int(delimiters.size());
        if (lastDelimiter >= 0) delimiters[size_t(lastDelimiter)].next = index;
        delimiters.push_back(d);
        lastDelimiter = index;
    }

    void pushBracket(bool image, int width) {
        Node node;
        node.text = s.mid(pos, width).toString();
        node.marker = true;
        auto it = appendNode(std::move(node));
        brackets.push_back({it, image, int(delimiters.size())});
        pos += width;
    }

    // The "(target "title")" after a "]", starting at pos; on success pos is past the ")".
    bool parseInlineLinkTail(QString* href) {
        qsizetype i = pos;
        if (i >= s.size() || s[i] != QLatin1Char('(')) return false;
        ++i;
        auto skipBlanks = [&] {
            while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
                ++i;
        };
        skipBlanks();
        // Found first, decoded only for a link: a failed scan allocates nothing.
        qsizetype destinationStart = i;
        qsizetype destinationEnd = i;
        if (i < s.size() && s[i] == QLatin1Char('<')) {
            destinationStart = ++i;
            while (true) {
                if (i >= s.size() || s[i] == QLatin1Char('<')) return false;
                if (s[i] == QLatin1Char('>')) break;
                i += s[i] == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1]) ? 2 : 1;
            }
            destinationEnd = i++;
        } else {
            int depth = 0;
            while (i < s.size()) {
                const QChar c = s[i];
                if (c.unicode() <= 0x20 || c.unicode() == 0x7f) break;
                if (c == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('(')) {
                    if (++depth > maxDestinationParens) return false;
                } else if (c == QLatin1Char(')')) {
                    if (depth == 0) break;
                    --depth;
                }
                ++i;
            }
            if (depth != 0) return false;
            destinationEnd = i;
        }
        const qsizetype beforeBlanks = i;
        skipBlanks();
        if (i < s.size() && i > beforeBlanks &&
            (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\'') || s[i] == QLatin1Char('('))) {
            const int kind = s[i] == QLatin1Char('"') ? 0 : s[i] == QLatin1Char('\'') ? 1 : 2;
            i = titleEnd(kind, i + 1);
            if (i >= s.size() || s[i] == QLatin1Char('(')) return false;
            ++i;
            skipBlanks();
        }
        if (i >= s.size() || s[i] != QLatin1Char(')')) return false;
        pos = i + 1;
        *href = unescaped(s.mid(destinationStart, destinationEnd - destinationStart));
        return true;
    }

    // A link destination with its backslash escapes and character references resolved.
    static QString unescaped(QStringView text) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            if (text[i] == QLatin1Char('&')) {
                QString decoded;
                if (const qsizetype length = decodeEntity(text, i, &decoded)) {
                    out += decoded;
                    i += length;
                    continue;
                }
            }
            out += text[i++];
        }
        return out;
    }

    // Where the title that starts at from ends: its closing quote or ")", or for a title in parentheses an
    // unescaped "(" (no title), or the end of the line. The last search of each kind is remembered: a
    // later title that starts before the end it found ends at the same place.
    qsizetype titleEnd(int kind, qsizetype from) {
        auto& [memoFrom, memoEnd] = titleMemo[kind];
        if (memoFrom >= 0 && from >= memoFrom && from <= memoEnd) return memoEnd;
        const QChar close = kind == 0 ? QLatin1Char('"') : kind == 1 ? QLatin1Char('\'') : QLatin1Char(')');
        qsizetype i = from;
        while (i < s.size() && s[i] != close && !(kind == 2 && s[i] == QLatin1Char('('))) {
            if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) ++i;
            ++i;
        }
        i = std::min(i, s.size());
        memoFrom = from;
        memoEnd = i;
        return i;
    }

    void closeBracket() {
        if (brackets.empty()) {
            appendText(s.mid(pos, 1));
            ++pos;
            return;
        }
        Bracket opener = brackets.back();
        if (!opener.image && brackets.size() - 1 < inactiveBelow) {
            popBracket();
            appendText(s.mid(pos, 1));
            ++pos;
            return;
        }
        const qsizetype afterBracket = pos;
        pos = pos + 1;
        QString href;
        if (!parseInlineLinkTail(&href)) {
            pos = afterBracket + 1;
            popBracket();
            appendText(u"]");
            return;
        }
        popBracket();
        // The nodes after the opener become the link text, with their emphasis resolved first.
        processEmphasis(opener.delimiterBottom);
        Node link;
        link.kind = opener.image ? Node::Image : Node::Link;
        link.href = href;
        link.children.splice(link.children.end(), nodes, std::next(opener.node), nodes.end());
        nodes.erase(opener.node);
        appendNode(std::move(link));
        if (!opener.image) inactiveBelow = brackets.size(); // no links inside links
    }

    void popBracket() {
        brackets.pop_back();
        inactiveBelow = std::min(inactiveBelow, brackets.size());
    }

    void unlinkDelimiter(int index) {
        Delimiter& d = delimiters[size_t(index)];
        if (d.prev >= 0) delimiters[size_t(d.prev)].next = d.next;
        if (d.next >= 0) {
            delimiters[size_t(d.next)].prev = d.prev;
        } else {
            lastDelimiter = d.prev;
        }
    }

    // Matches the delimiter runs from index bottom on and leaves the rest as text.
    void processEmphasis(int bottom) {
        if (lastDelimiter < bottom) return;
        int closer = lastDelimiter;
        while (delimiters[size_t(closer)].prev >= bottom)
            closer = delimiters[size_t(closer)].prev;
        // Per closer character, closer length mod 3 and whether it can open: the openers at or below
        // this index were searched already and cannot match (keeps the pass linear).
        int openersBottom[2][3][2];
        for (auto& a : openersBottom)
            for (auto& b : a)
                for (auto& c : b)
                    c = bottom - 1;
        while (closer >= 0) {
            Delimiter& c = delimiters[size_t(closer)];
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const int chIndex = c.ch == QLatin1Char('_') ? 1 : 0;
            int& floor = openersBottom[chIndex][c.originalLength % 3][c.canOpen ? 1 : 0];
            int opener = c.prev;
            bool found = false;
            while (opener >= bottom && opener > floor) {
                const Delimiter& o = delimiters[size_t(opener)];
                if (o.ch == c.ch && o.canOpen) {
                    const bool oddMatch = (o.canClose || c.canOpen) &&
                                          (o.originalLength + c.originalLength) % 3 == 0 &&
                                          !(o.originalLength % 3 == 0 && c.originalLength % 3 == 0);
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = o.prev;
            }
            if (!found) {
                floor = std::max(c.prev, bottom - 1);
                const int next = c.next;
                if (!c.canOpen) unlinkDelimiter(closer);
                closer = next;
                continue;
            }
            Delimiter& o = delimiters[size_t(opener)];
            const int use = (c.length >= 2 && o.length >= 2) ? 2 : 1;
            o.length -= use;
            c.length -= use;
            o.node->text.chop(use);
            c.node->text.chop(use);
            Node emphasis;
            emphasis.kind = use == 2 ? Node::Strong : Node::Emphasis;
            emphasis.children.splice(emphasis.children.end(), nodes, std::next(o.node), c.node);
            nodes.insert(c.node, std::move(emphasis));
            // Runs between the two are inside the emphasis now and stay text.
            for (int between = o.next; between != closer;) {
                const int next = delimiters[size_t(between)].next;
                unlinkDelimiter(between);
                between = next;
            }
            if (o.length == 0) {
                nodes.erase(o.node);
                unlinkDelimiter(opener);
            }
            if (c.length == 0) {
                nodes.erase(c.node);
                const int next = c.next;
                unlinkDelimiter(closer);
                closer = next;
            }
        }
        while (lastDelimiter >= bottom)
            unlinkDelimiter(lastDelimiter);
    }

    QStringView s;
    bool anchors;
    qsizetype pos = 0;
    NodeList nodes;
    std::vector<Delimiter> delimiters; // every run made; the live ones linked from lastDelimiter
    int lastDelimiter = -1;
    std::vector<Bracket> brackets;
    size_t inactiveBelow = 0; // brackets below this index, images aside, can no longer open a link
    std::unordered_map<qsizetype, std::vector<qsizetype>> backticks;
    bool backticksFound = false;
    std::pair<qsizetype, qsizetype> titleMemo[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

// Inside an image's description (its alt text) links are plain text, as in the alt text of HTML.
void flatten(const NodeList& nodes, int style, const QString& href, QList<InlineRun>& out,
             bool inImage = false) {
    for (const Node& node : nodes) {
        switch (node.kind) {
        case Node::Text:
        case Node::Code: {
            if (node.text.isEmpty()) break;
            const int runStyle = node.kind == Node::Code ? (style | InlineRun::Code) : style;
            if (!out.isEmpty() && out.back().style == runStyle && out.back().href == href)
                out.back().text += node.text;
            else
                out.append({node.text, runStyle, href});
            break;
        }
        case Node::Emphasis:
            flatten(node.children, style | InlineRun::Emphasis, href, out, inImage);
            break;
        case Node::Strong:
            flatten(node.children, style | InlineRun::Strong, href, out, inImage);
            break;
        case Node::Link:
            flatten(node.children, style, inImage ? href : node.href, out, inImage);
            break;
        case Node::Image:
            flatten(node.children, style, href, out, true); // the alt text; the image is never loaded
            break;
        }
    }
}

} // namespace

QList<InlineRun> parseInlineMarkdown(QStringView text, InlineAnchors anchors) {
    Parser parser(text, anchors == InlineAnchors::Links);
    const NodeList nodes = parser.parse();
    QList<InlineRun> runs;
    flatten(nodes, InlineRun::Plain, QString(), runs);
    return runs;
}

// Each piece is escaped before it is wrapped, so only the tags added here act as markup. Code is
// innermost and the link outermost.
QString inlineRunsHtml(const QList<InlineRun>& runs, const QString& linkColor) {
    // Looked up on the first call and reused by later ones.
    static const QString fixedFamily =
        QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped();
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const InlineRun& run : runs) {
        QString piece = run.text.toHtmlEscaped();
        if (run.style & InlineRun::Code)
            piece = QStringLiteral("<span style=\"font-family:'") + fixedFamily + QStringLiteral("'\">") +
                    piece + QStringLiteral("</span>");
        if (run.style & InlineRun::Emphasis) piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.style & InlineRun::Strong) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (!run.href.isEmpty())
            piece = QStringLiteral("<a href=\"") + run.href.toHtmlEscaped() +
                    QStringLiteral("\" style=\"color:") + linkColor.toHtmlEscaped() +
                    QStringLiteral("; text-decoration:none\">") + piece + QStringLiteral("</a>");
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}
