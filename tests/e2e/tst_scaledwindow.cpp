// The real program on a display scaled by two (QT_SCALE_FACTOR=2), in an X server of the
// test's own. Qt lays the window out in logical pixels and shows each of them as a block of
// 2x2 device pixels, so the window must come out twice as large as unscaled, and the screen
// must show every point of the pictures and of the blend as such a block of its exact colour.
#include "desktop.h"
#include "testsupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

QProcessEnvironment ScaledBy(int ratio)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ratio != 1)
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(ratio));
    return environment;
}

} // namespace

class tst_ScaledWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowIsTwiceAsLarge();
    void showsAndBlendsInBlocksOfTheRatio_data();
    void showsAndBlendsInBlocksOfTheRatio();

private:
    QString programPath() const { return m_directory.filePath(QStringLiteral("orvane")); }

    // A copy of the program beside pictures of the test's own, since it loads them from its own
    // directory.
    QTemporaryDir m_directory;
    QImage m_first;
    QImage m_second;
};

void tst_ScaledWindow::initTestCase()
{
    QVERIFY2(m_directory.isValid(), qPrintable(m_directory.errorString()));
    // QFile::copy keeps the permissions, so the copy can run.
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), programPath()));
    // The second smaller than the first, so that the blend with black shows as well.
    const QString first = m_directory.filePath(QStringLiteral("image1.bmp"));
    const QString second = m_directory.filePath(QStringLiteral("image2.bmp"));
    QVERIFY(Pattern(MainWindowLayout::Box, 1).save(first, "BMP"));
    QVERIFY(Pattern(QSize(70, 40), 2).save(second, "BMP"));
    m_first = QImage(first);
    m_second = QImage(second);
    QVERIFY(!m_first.isNull() && !m_second.isNull());
}

void tst_ScaledWindow::windowIsTwiceAsLarge()
{
    QSize sizes[2];
    for (const int ratio : {1, 2}) {
        RunningProgram program(programPath(), m_directory.path(), ScaledBy(ratio));
        QString failure;
        const std::optional<XWindows::WindowId> window
            = program.waitForWindow(QStringLiteral("Orvane"), &failure);
        QVERIFY2(window, qPrintable(failure));
        const std::optional<QRect> frame = XWindows::Geometry(*window);
        QVERIFY2(frame, "cannot read the window's geometry");
        sizes[ratio - 1] = frame->size();
        failure = program.closeAndWaitForSuccess(*window);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QCOMPARE(sizes[0].width(), MainWindowLayout::ClientArea.width());
    QCOMPARE(sizes[1], sizes[0] * 2);
}

void tst_ScaledWindow::showsAndBlendsInBlocksOfTheRatio_data()
{
    QTest::addColumn<int>("ratio");
    // Unscaled as well, so that a failure at two alone points at the scaling.
    QTest::newRow("unscaled") << 1;
    QTest::newRow("scaled by two") << 2;
}

void tst_ScaledWindow::showsAndBlendsInBlocksOfTheRatio()
{
    QFETCH(int, ratio);
    RunningProgram program(programPath(), m_directory.path(), ScaledBy(ratio));
    QString failure;
    const std::optional<XWindows::WindowId> window = program.waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));

    failure = CombineOnceAndClose(program, *window, ratio, m_first, m_second);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_ScaledWindow test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_scaledwindow.moc"
