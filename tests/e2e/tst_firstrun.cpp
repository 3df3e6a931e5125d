// scripts/run as a new user meets it where there is no display, over SSH or in a container:
// one line that says so and how to run it, and a failure status, before anything is installed
// or built.
#include "commands.h"

#include <QTest>

#ifndef ORVANE_SOURCE_DIRECTORY
#error "ORVANE_SOURCE_DIRECTORY must give the directory of the sources, which holds scripts/"
#endif

namespace {

constexpr int RunTimeoutMs = 30'000;

} // namespace

class tst_FirstRun : public QObject
{
    Q_OBJECT

private slots:
    void saysInOneLineThatThereIsNoDisplay();
};

void tst_FirstRun::saysInOneLineThatThereIsNoDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const CommandRun run = RunCommand(QStringLiteral(ORVANE_SOURCE_DIRECTORY "/scripts/run"), {}, RunTimeoutMs,
                                      environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardOutput, QByteArray());
    const QStringList lines = QString::fromLocal8Bit(run.standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    for (const char *named : {"DISPLAY", "WAYLAND_DISPLAY", "desktop session"})
        QVERIFY2(lines.first().contains(QLatin1String(named)), qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(tst_FirstRun)

#include "tst_firstrun.moc"
