// The maker of the sample pictures, which the build runs, writes them into a directory of any
// name: on Windows, whose programs get their arguments in the ANSI code page as well as in
// UTF-16, a name that the code page cannot spell must reach it whole too.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_SAMPLE_MAKER
#error "ORVANE_SAMPLE_MAKER must give the path of the built sample maker"
#endif

namespace {

// Generous, for a machine that runs many tests at once; the wait ends when the maker does.
constexpr int ExitTimeoutMs = 60'000;

} // namespace

class tst_SampleMaker : public QObject
{
    Q_OBJECT

private slots:
    void writesIntoADirectoryOfAnyName_data();
    void writesIntoADirectoryOfAnyName();
};

void tst_SampleMaker::writesIntoADirectoryOfAnyName_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("plain letters") << QStringLiteral("samples");
    QTest::newRow("a blank among the letters") << QStringLiteral("my pictures");
    QTest::newRow("letters of Western code pages") << QStringLiteral("Bilder für René");
    QTest::newRow("Chinese characters, in no Western code page") << QStringLiteral("样本");
    QTest::newRow("Cyrillic and Greek letters together") << QStringLiteral("образцы δείγματα");
}

void tst_SampleMaker::writesIntoADirectoryOfAnyName()
{
    QFETCH(QString, name);
    const QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QDir directory(temporary.filePath(name));
    QVERIFY(directory.mkpath(QStringLiteral(".")));

    QProcess maker;
    maker.start(QStringLiteral(ORVANE_SAMPLE_MAKER), {directory.path()});
    QVERIFY2(maker.waitForFinished(ExitTimeoutMs), qPrintable(maker.errorString()));
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QVERIFY2(maker.exitCode() == 0, maker.readAllStandardError().constData());
    for (const QString &picture : {QStringLiteral("image1.bmp"), QStringLiteral("image2.bmp")}) {
        const QImage written(directory.filePath(picture));
        QVERIFY2(!written.isNull(), qPrintable(directory.filePath(picture) + QStringLiteral(" is not a picture")));
        QCOMPARE(written.size(), QSize(100, 50));
    }
}

QTEST_GUILESS_MAIN(tst_SampleMaker)
#include "tst_samplemaker.moc"
