#include "platform/LinkOpener.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// The desktop opener against stand-in launchers: small scripts that behave as xdg-open does when a
// handler is set up, when none is, and when the handler it starts keeps running.
class TestLinkOpener : public QObject {
    Q_OBJECT
    QTemporaryDir m_scratch;

    QString launcher(const QString& name, const QByteArray& body) {
        const QString path = m_scratch.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_scratch.isValid()); }

    void launcherExitStatusDecides_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("opened");
        // xdg-open's own status when it finds no handler: 3, "no method available".
        QTest::newRow("no handler set up") << QByteArray("echo 'no method available' >&2; exit 3") << false;
        QTest::newRow("handler failed") << QByteArray("exit 4") << false;
        QTest::newRow("handler took it") << QByteArray("echo \"$1\" > \"$0.arg\"; exit 0") << true;
        QTest::newRow("handler keeps running") << QByteArray("sleep 1; exit 3") << true;
    }
    void launcherExitStatusDecides() {
        QFETCH(QByteArray, script);
        QFETCH(bool, opened);
        const QString program =
            launcher(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'), script);
        QVERIFY(!program.isEmpty());
        DesktopLinkOpener opener;
        opener.setProgramForTesting(program);
        opener.setVerdictForTesting(300);
        std::optional<bool> answer;
        int answers = 0;
        const QUrl url(QStringLiteral("mailto:someone@example.org?subject=a%20b;touch%20/tmp/x"));
        opener.open(url, [&](bool ok) {
            answer = ok;
            ++answers;
        });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, opened);
        if (QFile::exists(program + QStringLiteral(".arg"))) {
            // The link reaches the launcher as one argument, unchanged.
            QFile arg(program + QStringLiteral(".arg"));
            QVERIFY(arg.open(QIODevice::ReadOnly));
            QCOMPARE(arg.readAll().trimmed(), url.toEncoded());
        }
        // Only one answer, even when the launcher fails after the verdict.
        QTest::qWait(1200); // waits for the absence of a second answer
        QCOMPARE(answers, 1);
    }

    void withoutLauncherTheDesktopServiceAnswersOnce() {
        DesktopLinkOpener opener;
        opener.setProgramForTesting(m_scratch.filePath(QStringLiteral("not-there")));
        // Without the launcher the desktop service decides; it must answer exactly once either way.
        int answers = 0;
        opener.open(QUrl(QStringLiteral("https://example.org/")), [&](bool) { ++answers; });
        QTRY_COMPARE(answers, 1);
    }
};

QUILLMERE_TEST_MAIN(TestLinkOpener)
#include "tst_linkopener.moc"
