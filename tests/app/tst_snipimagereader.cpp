// labels: unit
#include "app/SnipImageReader.h"
#include "model/DataFolder.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

namespace {
// Computes the CRC-32 that PNG chunks carry, one bit at a time: the register starts as all ones
// and is inverted at the end.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed and
        // disturb the upper 24 bits.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace

// Checks readSnipImage and snipImageSize against files that initTestCase puts into the snips
// folder once, before the other slots run.
class TestSnipImageReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QImage image(300, 600, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(snipsFolderURL() + "/tall.png"));
        QFile junk(snipsFolderURL() + "/junk.png");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
        // Reading /dev/zero never reaches an end, so a reader that followed this link and read it
        // whole would hang.
        QFile::link("/dev/zero", snipsFolderURL() + "/zero.png");
        // A tiny PNG that claims 100000 × 100000 pixels: its header alone, refused before decoding.
        QImage small(1, 1, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            small.save(&b, "PNG");
        }
        const quint32 huge = qToBigEndian<quint32>(100000);
        // In a PNG the 8-byte signature, the chunk length and the chunk type come first, so the
        // big-endian width is at offset 16 and the height at 20.
        png.replace(16, 4, reinterpret_cast<const char*>(&huge), 4);
        png.replace(20, 4, reinterpret_cast<const char*>(&huge), 4);
        // The checksum covers the 4 type bytes and 13 header bytes from offset 12. Left stale, it
        // could get the file refused as corrupt instead of as too large.
        const quint32 crc = qToBigEndian<quint32>(crc32(png.mid(12, 17)));
        png.replace(29, 4, reinterpret_cast<const char*>(&crc), 4);
        QFile bomb(snipsFolderURL() + "/bomb.png");
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        bomb.write(png);
    }

    void readsWholeOrScaledDownToFit() {
        const QImage image = readSnipImage("tall.png");
        QCOMPARE(image.size(), QSize(300, 600));
        QCOMPARE(snipImageSize("tall.png"), std::optional<QSize>(QSize(300, 600)));
        // Decoded down to fit, never up.
        QCOMPARE(readSnipImage("tall.png", QSize(100, 100)).size(), QSize(50, 100));
        // The larger box would allow a factor of 1000 / 600, but the size stays. The 100 × 100 box
        // above gives 1/6, hence 50 × 100.
        QCOMPARE(readSnipImage("tall.png", QSize(1000, 1000)).size(), QSize(300, 600));
    }

    void refusesUnsafeOrUnreadableFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("traversal") << "../../../../dev/zero";
        QTest::newRow("device link") << "zero.png";
        QTest::newRow("missing") << "missing.png";
        QTest::newRow("not an image") << "junk.png";
        QTest::newRow("too many pixels") << "bomb.png";
    }
    void refusesUnsafeOrUnreadableFiles() {
        QFETCH(QString, name);
        QVERIFY(readSnipImage(name).isNull());
        // The size query must refuse the same names, even bomb.png, whose header does state a
        // size.
        QVERIFY(!snipImageSize(name));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSnipImageReader)
#include "tst_snipimagereader.moc"
