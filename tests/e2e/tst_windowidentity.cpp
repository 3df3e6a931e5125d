// What a task bar or a dock on X11 reads to match Orvane's window to its desktop entry and to
// show its icon: the window's WM_CLASS against the entry's StartupWMClass, and the icon in
// _NET_WM_ICON. The program runs from the build tree, where no icon theme holds its icon, so
// the icon it shows is the one built into it.
#include "desktop.h"
#include "installedlayout.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif
#ifndef ORVANE_DESKTOP_ENTRY
#error "ORVANE_DESKTOP_ENTRY must give the path of the program's desktop entry"
#endif
#ifndef ORVANE_ICON_DIRECTORY
#error "ORVANE_ICON_DIRECTORY must give the directory of the icon that the build renders at each size"
#endif

namespace {

const QString IconName = QStringLiteral("org.orvane.Orvane");

QString ReadEntry()
{
    QFile entry(QStringLiteral(ORVANE_DESKTOP_ENTRY));
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

} // namespace

class tst_WindowIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void classIsTheEntrysStartupWMClass();
    void iconIsTheRenderedOne_data();
    void iconIsTheRenderedOne();

private:
    QTemporaryDir m_directory;
    std::unique_ptr<RunningProgram> m_program;
    XWindows::WindowId m_window = 0;
};

void tst_WindowIdentity::initTestCase()
{
    QVERIFY2(m_directory.isValid(), qPrintable(m_directory.errorString()));
    const QString program = m_directory.filePath(QStringLiteral("orvane"));
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), program));
    QVERIFY(Pattern(MainWindowLayout::Box, 1).save(m_directory.filePath(QStringLiteral("image1.bmp")), "BMP"));
    QVERIFY(Pattern(MainWindowLayout::Box, 2).save(m_directory.filePath(QStringLiteral("image2.bmp")), "BMP"));
    m_program = std::make_unique<RunningProgram>(program, m_directory.path());
    QString failure;
    const std::optional<XWindows::WindowId> window = m_program->waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    m_window = *window;
}

void tst_WindowIdentity::cleanupTestCase()
{
    if (m_window != 0) {
        const QString failure = m_program->closeAndWaitForSuccess(m_window);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
}

void tst_WindowIdentity::classIsTheEntrysStartupWMClass()
{
    const QString startupClass = DesktopEntryValue(ReadEntry(), QStringLiteral("StartupWMClass"));
    QVERIFY2(!startupClass.isEmpty(), "the desktop entry names no StartupWMClass");
    const std::optional<XWindows::WindowClass> windowClass = XWindows::Class(m_window);
    QVERIFY2(windowClass, "the window has no WM_CLASS");
    QCOMPARE(windowClass->name, startupClass);
    QCOMPARE(windowClass->instance, QStringLiteral("orvane"));
}

void tst_WindowIdentity::iconIsTheRenderedOne_data()
{
    QTest::addColumn<int>("size");
    // The sizes of title bars and task bars, which the program carries itself.
    for (const int size : {16, 24, 32, 48, 64})
        QTest::newRow(qPrintable(QStringLiteral("%1x%1").arg(size))) << size;
}

// Every size of the icon, as the build rendered it from the entry's icon, point for point.
void tst_WindowIdentity::iconIsTheRenderedOne()
{
    QFETCH(int, size);
    QCOMPARE(DesktopEntryValue(ReadEntry(), QStringLiteral("Icon")), IconName);
    const QImage rendered(QStringLiteral(ORVANE_ICON_DIRECTORY "/%1x%1/").arg(size) + IconName
                          + QStringLiteral(".png"));
    QVERIFY(!rendered.isNull());
    const QList<QImage> icons = XWindows::Icons(m_window);
    const auto icon = std::find_if(icons.cbegin(), icons.cend(),
                                   [&](const QImage &offered) { return offered.size() == rendered.size(); });
    QVERIFY2(icon != icons.cend(),
             qPrintable(QStringLiteral("_NET_WM_ICON offers %1 pictures, none of %2x%2").arg(icons.size()).arg(size)));
    // Qt holds the icon with its colours premultiplied by their opacity, as it draws pictures,
    // and _NET_WM_ICON takes them undone again; at a partly transparent edge the colours come
    // back rounded, so they compare as Qt held them.
    QCOMPARE(icon->convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_WindowIdentity test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_windowidentity.moc"
