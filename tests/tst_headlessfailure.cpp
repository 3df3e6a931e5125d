// The real program on Qt's platforms that show windows to no one (offscreen, which the
// headless tests use, and minimal), started beside pictures that it cannot load: it must say
// so in exactly one line on standard error, the reason and what would mend it, and end with
// status 1 by itself, since no one could ever dismiss a message box there.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "loadingsupport.h"

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

// Generous, for a machine that runs many tests at once; the wait ends when the program does.
constexpr int ExitTimeoutMs = 30'000;

QByteArray Encoded(const char *format)
{
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

} // namespace

class tst_HeadlessFailure : public QObject
{
    Q_OBJECT

private slots:
    void reportsInOneLineAndEnds_data();
    void reportsInOneLineAndEnds();
};

void tst_HeadlessFailure::reportsInOneLineAndEnds_data()
{
    QTest::addColumn<QString>("platform");
    // The files' contents; an empty one is not written at all.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("reason");
    // Whether the program has a runtime directory (XDG_RUNTIME_DIR). Where it has none, Qt warns
    // of it on standard error before the program's line, in a line of its own.
    QTest::addColumn<bool>("runtimeDirectory");

    const QByteArray bitmap = Encoded("BMP");
    const QByteArray png = Encoded("PNG");
    const QByteArray cutPng = png.first(png.size() / 2);
    const QString missing = QStringLiteral("the file does not exist.");
    QTest::newRow("offscreen, first picture missing")
        << QStringLiteral("offscreen") << QByteArray() << bitmap << QStringLiteral("image1.bmp") << missing << true;
    QTest::newRow("offscreen, second picture a PNG cut short")
        << QStringLiteral("offscreen") << bitmap << cutPng << QStringLiteral("image2.bmp")
        << QStringLiteral("the picture is damaged (cut short or inconsistent): the file ends early.") << true;
    QTest::newRow("minimal, first picture missing")
        << QStringLiteral("minimal") << QByteArray() << bitmap << QStringLiteral("image1.bmp") << missing << true;
    QTest::newRow("offscreen, first picture missing, no runtime directory")
        << QStringLiteral("offscreen") << QByteArray() << bitmap << QStringLiteral("image1.bmp") << missing << false;
}

void tst_HeadlessFailure::reportsInOneLineAndEnds()
{
    QFETCH(QString, platform);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, reported);
    QFETCH(QString, reason);
    QFETCH(bool, runtimeDirectory);

    const QTemporaryDir directory;
    QVERIFY2(directory.isValid(), qPrintable(directory.errorString()));
    // The program loads its pictures from its own directory. The copy keeps the executable's
    // name, with the suffix that Windows needs.
    const QString program = directory.filePath(QFileInfo(QStringLiteral(ORVANE_EXECUTABLE)).fileName());
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), program));
    for (const auto &[name, content] : {std::pair(QStringLiteral("image1.bmp"), first),
                                        std::pair(QStringLiteral("image2.bmp"), second)}) {
        QFile file(directory.filePath(name));
        QVERIFY(content.isEmpty() || (file.open(QIODevice::WriteOnly) && file.write(content) == content.size()));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const QTemporaryDir runtime;
    QVERIFY2(runtime.isValid(), qPrintable(runtime.errorString()));
    if (runtimeDirectory)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(directory.path());
    // As text, so that a line ends in '\n' alone on Windows as well.
    run.start(program, QStringList(), QIODevice::ReadOnly | QIODevice::Text);
    const bool ended = run.waitForFinished(ExitTimeoutMs);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    const QString standardError = QString::fromLocal8Bit(run.readAllStandardError());
    QVERIFY2(ended, qPrintable(QStringLiteral("the program still runs %1 ms after its start; its standard error: %2")
                                   .arg(ExitTimeoutMs)
                                   .arg(standardError)));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    QCOMPARE(run.readAllStandardOutput(), QByteArray());

    const QString path = QFileInfo(directory.path()).canonicalFilePath() + QLatin1Char('/') + reported;
    const QString line = Failure(path, reason) + QLatin1Char('\n');
    // What Qt may write first, where the program has no runtime directory, is Qt's own.
    const QString programsPart = runtimeDirectory ? standardError : standardError.right(line.size());
    QCOMPARE(programsPart, line);
    QVERIFY2(standardError.count(line) == 1,
             qPrintable(QStringLiteral("standard error must end in the program's one line, not: ") + standardError));
}

QTEST_GUILESS_MAIN(tst_HeadlessFailure)

#include "tst_headlessfailure.moc"
