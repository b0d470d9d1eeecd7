/*
 * Turns one line of Markdown into a flat list of styled runs, and writes such runs as rich text.
 * parseInlineMarkdown gives the text to a Parser, which builds a tree of nodes, and flatten walks
 * that tree into runs that each carry their full style and target. The nodes sit in a linked list
 * because delimiters and brackets keep iterators into it while later steps move nodes into
 * emphasis or links. Code spans and autolinks are consumed whole during the scan, so markers
 * inside them have no effect. inlineRunsHtml shares no state with the parser and works from the
 * runs alone.
 */
#include "notes/InlineMarkdown.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <list>
#include <vector>

// The parser follows the usual inline algorithm: one left-to-right scan that makes text, code and
// autolink nodes and records delimiter runs and brackets, links built when a "]" finds its bracket,
// then the delimiter pass that turns matched runs of "*" and "_" into emphasis.
namespace {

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

// A run of one marker character that may open or close emphasis. Entries stay in text order, and
// the node's text holds exactly length characters, so both are shortened together when a match
// uses some.
struct Delimiter {
    NodeList::iterator node;
    QChar ch;
    int length;
    // Keeps the scanned size, because the multiple-of-three test in processEmphasis judges the run
    // as written, even after part of it has been used.
    int originalLength;
    bool canOpen;
    bool canClose;
};

// An opening "[" or "![" that waits for its "]". The entries form a stack with the innermost last.
struct Bracket {
    NodeList::iterator node;
    bool image;
    // Turned off when a link closes inside this bracket; its own "]" then becomes plain text.
    // Image brackets keep it set, so an image's alt text may hold a link.
    bool active;
    // The number of delimiters when the bracket was pushed. Runs from this index on lie inside the
    // bracket and are resolved when its link closes.
    size_t delimiterBottom;
};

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

// Holds a view, not a copy, so the text must outlive the parser. One object serves one parse,
// since parse moves the node list out and leaves pos at the end.
class Parser {
public:
    explicit Parser(QStringView text) : s(text) {}

    NodeList parse() {
        while (pos < s.size()) {
            const QChar c = s[pos];
            if (c == QLatin1Char('\\')) {
                // Only ASCII punctuation can be escaped. In "\*a" the star goes in as text and
                // never reaches scanDelimiterRun; in "\a" the backslash is kept and the letter
                // follows as ordinary text.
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
            } else if (c == QLatin1Char('[')) {
                pushBracket(false, 1);
            } else if (c == QLatin1Char('!') && pos + 1 < s.size() && s[pos + 1] == QLatin1Char('[')) {
                pushBracket(true, 2);
            } else if (c == QLatin1Char(']')) {
                closeBracket();
            } else {
                // Starts one past pos so that a lone "!", which isSpecial reports, is still
                // consumed and the loop moves on. "Hi! *x*" gives "Hi" first and then "! ".
                qsizetype end = pos + 1;
                while (end < s.size() && !isSpecial(s[end]))
                    ++end;
                appendText(s.mid(pos, end - pos));
                pos = end;
            }
        }
        // Runs outside finished links are matched only now, when the links have already claimed
        // their text.
        processEmphasis(0);
        return std::move(nodes);
    }

private:
    // Must list every character that parse branches on. One left out would be swallowed by the
    // plain text branch whenever it follows other text.
    static bool isSpecial(QChar c) {
        switch (c.unicode()) {
        case '\\':
        case '`':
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

    // Without a matching closing run the opening backticks become text and pos stays right after
    // them, so what follows is scanned as usual.
    void scanCodeSpan() {
        qsizetype start = pos;
        qsizetype n = 0;
        while (pos < s.size() && s[pos] == QLatin1Char('`')) {
            ++pos;
            ++n;
        }
        // The closing run is the next run of exactly n backticks.
        qsizetype i = pos;
        while (i < s.size()) {
            if (s[i] != QLatin1Char('`')) {
                ++i;
                continue;
            }
            qsizetype runStart = i;
            while (i < s.size() && s[i] == QLatin1Char('`'))
                ++i;
            // A run of another length belongs to the content. With n at 2, a single backtick
            // between "a" and "b" is passed over, and the span ends at the next pair.
            if (i - runStart == n) {
                QString content = s.mid(pos, runStart - pos).toString();
                // One space comes off each end, but only if both ends have one and something else
                // stands between. That lets content begin or end with a backtick, while a span of
                // spaces alone keeps them all.
                const bool allSpaces = content.count(QLatin1Char(' ')) == content.size();
                if (content.size() >= 2 && !allSpaces && content.front() == QLatin1Char(' ') &&
                    content.back() == QLatin1Char(' '))
                    content = content.mid(1, content.size() - 2);
                Node node;
                node.kind = Node::Code;
                node.text = content;
                appendNode(std::move(node));
                pos = i;
                return;
            }
        }
        appendText(s.mid(start, n));
    }

    // Both patterns are anchored to the start of rest, so a match further on cannot be taken by
    // mistake. On failure pos has not moved, and parse shows the "<" as typed.
    bool scanAutolink() {
        // The scheme needs a letter and at least one more character, so "<ab:c>" is an autolink
        // and "<a:b>" is not.
        static const QRegularExpression uri(
            QStringLiteral("\\A<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^<>\\x00-\\x20]*)>"));
        static const QRegularExpression email(QStringLiteral(
            "\\A<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?"
            "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?)*)>"));
        const QStringView rest = s.mid(pos);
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
        // The visible text is the address as typed, without the added "mailto:". It is not scanned
        // again, so underscores in it stay.
        text.text = m.captured(1);
        link.children.push_back(std::move(text));
        appendNode(std::move(link));
        pos += m.capturedLength(0);
        return true;
    }

    // The characters on both sides decide what a run can do, and the ends of the text count as
    // spaces. In "a *b*" the first star has a space before it and a letter after it, so it can
    // only open; the last one can only close.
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
        // "_" is stricter, so that words joined by it stay whole. In "snake_case" the run has
        // letters on both sides and flanks both ways, so it can neither open nor close.
        if (c == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        Node node;
        node.text = s.mid(start, pos - start).toString();
        node.marker = true;
        auto it = appendNode(std::move(node));
        const int length = int(pos - start);
        delimiters.push_back({it, c, length, length, canOpen, canClose});
    }

    void pushBracket(bool image, int width) {
        Node node;
        node.text = s.mid(pos, width).toString();
        node.marker = true;
        auto it = appendNode(std::move(node));
        brackets.push_back({it, image, true, delimiters.size()});
        pos += width;
    }

    // The "(target "title")" after a "]", starting at pos; on success pos is past the ")".
    bool parseInlineLinkTail(QString* href) {
        // Works on a copy of pos, so every failed return leaves the parser where it was.
        qsizetype i = pos;
        if (i >= s.size() || s[i] != QLatin1Char('(')) return false;
        ++i;
        auto skipBlanks = [&] {
            while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
                ++i;
        };
        skipBlanks();
        QString destination;
        if (i < s.size() && s[i] == QLatin1Char('<')) {
            ++i;
            while (true) {
                // A target in angle brackets may hold blanks and parentheses, but an unescaped "<"
                // or the end of the text makes the whole tail invalid.
                if (i >= s.size() || s[i] == QLatin1Char('<')) return false;
                if (s[i] == QLatin1Char('>')) {
                    ++i;
                    break;
                }
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) ++i;
                destination += s[i++];
            }
        } else {
            // Parentheses in a bare target must pair up. In "(x(1)y)" depth goes to 1 and back to
            // 0, so the target is "x(1)y" and the last ")" ends it.
            int depth = 0;
            while (i < s.size()) {
                const QChar c = s[i];
                if (c.unicode() <= 0x20 || c.unicode() == 0x7f) break;
                if (c == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                    destination += s[i + 1];
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('(')) {
                    ++depth;
                } else if (c == QLatin1Char(')')) {
                    if (depth == 0) break;
                    --depth;
                }
                destination += c;
                ++i;
            }
            if (depth != 0) return false;
        }
        // A title counts only after at least one blank. It is read just to find where the tail
        // ends, and its text is dropped.
        const qsizetype beforeBlanks = i;
        skipBlanks();
        if (i < s.size() && i > beforeBlanks &&
            (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\'') || s[i] == QLatin1Char('('))) {
            const QChar close = s[i] == QLatin1Char('(') ? QLatin1Char(')') : s[i];
            ++i;
            while (i < s.size() && s[i] != close) {
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) ++i;
                ++i;
            }
            if (i >= s.size()) return false;
            ++i;
            skipBlanks();
        }
        if (i >= s.size() || s[i] != QLatin1Char(')')) return false;
        pos = i + 1;
        *href = destination;
        return true;
    }

    // Pairs a "]" with the innermost open bracket. A link needs its target directly after the "]";
    // without one the opener leaves the stack and both brackets stay as text.
    void closeBracket() {
        if (brackets.empty()) {
            appendText(s.mid(pos, 1));
            ++pos;
            return;
        }
        Bracket opener = brackets.back();
        if (!opener.active) {
            brackets.pop_back();
            appendText(s.mid(pos, 1));
            ++pos;
            return;
        }
        const qsizetype afterBracket = pos;
        pos = pos + 1;
        QString href;
        if (!parseInlineLinkTail(&href)) {
            pos = afterBracket + 1;
            brackets.pop_back();
            appendText(u"]");
            return;
        }
        brackets.pop_back();
        // The nodes after the opener become the link text, with their emphasis resolved first.
        processEmphasis(opener.delimiterBottom);
        Node link;
        link.kind = opener.image ? Node::Image : Node::Link;
        link.href = href;
        // The range begins just after the opener's node, so that node can be erased only once the
        // move is done.
        link.children.splice(link.children.end(), nodes, std::next(opener.node), nodes.end());
        nodes.erase(opener.node);
        appendNode(std::move(link));
        // In "[a [b](c) d](e)" the inner pair becomes the link and the outer bracket is turned
        // off, so its "]" and the "(e)" stay text.
        if (!opener.image) {
            for (auto& b : brackets)
                if (!b.image) b.active = false; // no links inside links
        }
    }

    // Matches delimiter runs above bottom and leaves the rest as text.
    void processEmphasis(size_t bottom) {
        // Closers are taken from left to right and each looks back for the nearest fitting opener,
        // so inner pairs form first. Entries below bottom belong to text before the link and are
        // left alone.
        size_t current = bottom;
        // Per closer character, closer length mod 3 and whether it can open: below this index no
        // opener can be found (keeps the pass linear).
        size_t openersBottom[2][3][2];
        for (auto& a : openersBottom)
            for (auto& b : a)
                for (auto& c : b)
                    c = bottom;
        while (current < delimiters.size()) {
            Delimiter& closer = delimiters[current];
            if (!closer.canClose) {
                ++current;
                continue;
            }
            const int chIndex = closer.ch == QLatin1Char('_') ? 1 : 0;
            size_t& floor = openersBottom[chIndex][closer.originalLength % 3][closer.canOpen ? 1 : 0];
            bool found = false;
            size_t openerIndex = current;
            while (openerIndex > floor) {
                --openerIndex;
                const Delimiter& opener = delimiters[openerIndex];
                if (opener.ch != closer.ch || !opener.canOpen) continue;
                // Applies when either run could both open and close. In "*foo**bar*" the lengths 1
                // and 2 add up to 3, so the middle run pairs with neither star; the outer stars
                // match and "**" stays as text.
                const bool oddMatch = (opener.canClose || closer.canOpen) &&
                                      (opener.originalLength + closer.originalLength) % 3 == 0 &&
                                      !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0);
                if (oddMatch) continue;
                found = true;
                break;
            }
            if (!found) {
                // Later closers of the same kind need not search below this point again. The run
                // itself is kept only if it may still serve as an opener.
                floor = current;
                if (!closer.canOpen) {
                    delimiters.erase(delimiters.begin() + qsizetype(current));
                } else {
                    ++current;
                }
                continue;
            }
            Delimiter& opener = delimiters[openerIndex];
            // For "***a***" the first round uses two characters of each run and wraps "a" in
            // Strong. One is left on each side, and the next round wraps that in Emphasis.
            const int use = (closer.length >= 2 && opener.length >= 2) ? 2 : 1;
            opener.length -= use;
            closer.length -= use;
            opener.node->text.chop(use);
            closer.node->text.chop(use);
            Node emphasis;
            emphasis.kind = use == 2 ? Node::Strong : Node::Emphasis;
            // Only the nodes strictly between the two runs move. The new node then goes in just
            // before the closer, so leftover marker characters stay outside it, ready for another
            // match.
            emphasis.children.splice(emphasis.children.end(), nodes, std::next(opener.node), closer.node);
            nodes.insert(closer.node, std::move(emphasis));
            // Runs between the two are inside the emphasis now and stay text.
            delimiters.erase(delimiters.begin() + qsizetype(openerIndex) + 1,
                             delimiters.begin() + qsizetype(current));
            // The closer now stands right after the opener, or takes its place if the opener is
            // used up. The references opener and closer are stale after the erase, hence the
            // indexes from here on. A closer with characters left is tried again.
            current = openerIndex + 1;
            if (delimiters[openerIndex].length == 0) {
                nodes.erase(delimiters[openerIndex].node);
                delimiters.erase(delimiters.begin() + qsizetype(openerIndex));
                --current;
            }
            if (delimiters[current].length == 0) {
                nodes.erase(delimiters[current].node);
                delimiters.erase(delimiters.begin() + qsizetype(current));
            }
            // Floors above the removed range no longer point at valid entries.
            for (auto& a : openersBottom)
                for (auto& b : a)
                    for (auto& c : b)
                        c = std::min(c, openerIndex);
        }
        delimiters.erase(delimiters.begin() + qsizetype(bottom), delimiters.end());
    }

    QStringView s;
    qsizetype pos = 0;
    NodeList nodes;
    std::vector<Delimiter> delimiters;
    std::vector<Bracket> brackets;
};

// Adds style bits on the way down, so Emphasis inside Strong gives 1 | 2 = 3. Joining equal
// neighbours also reunites pieces the parser kept apart, such as a leftover marker and the word
// after it.
void flatten(const NodeList& nodes, int style, const QString& href, QList<InlineRun>& out) {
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
            flatten(node.children, style | InlineRun::Emphasis, href, out);
            break;
        case Node::Strong:
            flatten(node.children, style | InlineRun::Strong, href, out);
            break;
        case Node::Link:
            // The link's own target is passed down. If it is empty, as in "[a]()", the runs come
            // out as ordinary text.
            flatten(node.children, style, node.href, out);
            break;
        case Node::Image:
            flatten(node.children, style, href, out); // the alt text; the image is never loaded
            break;
        }
    }
}

} // namespace

QList<InlineRun> parseInlineMarkdown(QStringView text) {
    Parser parser(text);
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
