#include "model/Text.h"

#include "support/TestEnvironment.h"

class TestText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A cut never ends inside a surrogate pair, a combining sequence or an emoji sequence.
    void cutAtGrapheme_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxUnits");
        QTest::addColumn<QString>("expected");
        const QString a78(78, QLatin1Char('a'));
        QTest::newRow("fits") << "short" << 10 << "short";
        QTest::newRow("plain") << "abcdef" << 3 << "abc";
        QTest::newRow("emoji at the cut") << "ab😀c" << 3 << "ab";
        QTest::newRow("combining mark at the cut") << u"abe\u0301c"_qs << 3 << "ab";
        // Qt 6.4's finder reports a boundary between the halves of the emoji after U+0905.
        QTest::newRow("emoji after an Indic letter")
            << a78 + u"\u0905😀x"_qs << 80 << a78 + u"\u0905"_qs;
        QTest::newRow("emoji after an Indic letter, room for it")
            << a78 + u"\u0905😀x"_qs << 81 << a78 + u"\u0905😀"_qs;
        QTest::newRow("nothing fits") << "😀😀" << 1 << "";
    }
    void cutAtGrapheme() {
        QFETCH(QString, text);
        QFETCH(int, maxUnits);
        QFETCH(QString, expected);
        const QString cut = ::cutAtGrapheme(text, maxUnits);
        QCOMPARE(cut, expected);
        QVERIFY(isValidUtf16(cut));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
