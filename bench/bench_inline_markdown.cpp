// Inline Markdown of one long line: each hostile line (unmatched delimiters, brackets, "<", link
// openings, unclosed targets and titles, backtick runs) at 40 KB and 160 KB, against a line of ordinary
// marked-up notes of the same length (emphasis, code, links, tokens). A linear parser keeps each ratio
// flat from 40 KB to 160 KB (goal: under 10x at 160 KB).
#include "notes/InlineMarkdown.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Appends whole copies of piece, so the line may overshoot size by up to piece.size() - 1
// characters: the 7-character piece "[a](b\(" asked for 40,000 gives 5,715 copies, or 40,005
// characters. The piece must not be empty, or the loop would never end.
QString fill(const QString& piece, qsizetype size) {
    QString line;
    // Room for the overshoot too, so the appends need no reallocation.
    line.reserve(size + piece.size());
    while (line.size() < size)
        line += piece;
    return line;
}

// Returns the fastest of three parses in milliseconds, since a pause of the machine can only make
// a run slower.
double bestOf(const QString& line) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const auto runs = parseInlineMarkdown(line);
        // The clock is read before the check and print below, so neither counts as parse time.
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (runs.isEmpty()) std::printf("(no runs)\n");
    }
    return best;
}

} // namespace

int main() {
    struct Case {
        const char* name;
        std::function<QString(qsizetype)> make;
    };
    const std::vector<Case> cases = {
        {"\"<\"", [](qsizetype n) { return QString(n, QLatin1Char('<')); }},
        {"\"[](\"", [](qsizetype n) { return fill(QStringLiteral("[]("), n); }},
        {"\"[a](b\"", [](qsizetype n) { return fill(QStringLiteral("[a](b"), n); }},
        {"\"[a](<b\"", [](qsizetype n) { return fill(QStringLiteral("[a](<b"), n); }},
        {"\"[a](b (\"", [](qsizetype n) { return fill(QStringLiteral("[a](b ("), n); }},
        {"\"[a](b \\\"\" then \"[a](b '\"",
         [](qsizetype n) { return fill(QStringLiteral("[a](b \""), n / 2) + fill(QStringLiteral("[a](b '"), n / 2); }},
        {"\"[a](b\\(\"", [](qsizetype n) { return fill(QStringLiteral("[a](b\\("), n); }},
        {"\"a* b_ \"", [](qsizetype n) { return fill(QStringLiteral("a* b_ "), n); }},
        {"\"*a _b \"", [](qsizetype n) { return fill(QStringLiteral("*a _b "), n); }},
        {"\"[\" then \"[a](b)\"",
         [](qsizetype n) { return QString(n / 4, QLatin1Char('[')) + fill(QStringLiteral("[a](b)"), n * 3 / 4); }},
        {"backtick runs 1, 2, 3, ...",
         [](qsizetype n) {
             // Run k adds k backticks and an "a", so after k runs the line has k(k + 3) / 2
             // characters. For n = 40,000 the loop stops after k = 282, at 40,185. Each run length
             // occurs once, so no run has a closing partner of equal length.
             QString s;
             for (int k = 1; s.size() < n; ++k)
                 s += QString(k, QLatin1Char('`')) + QLatin1Char('a');
             return s;
         }},
        {"\"&#\" and \"&a\"", [](qsizetype n) { return fill(QStringLiteral("&#&a"), n); }},
    };
    const QString words = QStringLiteral(
        "The *heap* keeps its **smallest** key at the `root`, see [the notes](https://example.org/a) [p.4]. ");
    double worst = 0;
    for (const qsizetype size : {qsizetype(40'000), qsizetype(160'000)}) {
        // The reference is measured anew for each size, so a ratio always compares lines of about
        // equal length.
        const double plain = bestOf(fill(words, size));
        std::printf("marked-up notes, %lld KB: %.2f ms\n", qlonglong(size / 1000), plain);
        for (const Case& c : cases) {
            const double ms = bestOf(c.make(size));
            const double ratio = ms / plain;
            // Ratios at 40,000 characters are printed but don't enter the worst figure.
            if (size == 160'000) worst = std::max(worst, ratio);
            std::printf("  %-28s %lld KB: %8.2f ms, ratio %.2fx\n", c.name, qlonglong(size / 1000), ms, ratio);
        }
    }
    std::printf("worst hostile line at 160 KB against marked-up notes: ratio %.2fx (goal < 10x)\n", worst);
    return 0;
}
