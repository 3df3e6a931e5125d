#include "commands.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

CommandRun RunCommand(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &environment, const QString &workingDirectory)
{
    const QString command = (QStringList(program) + arguments).join(QLatin1Char(' '));
    CommandRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        run.failure = QStringLiteral("cannot run %1: %2").arg(command, process.errorString());
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.failure = QStringLiteral("%1 did not finish within %2 ms").arg(command).arg(timeoutMs);
    }
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    if (!run.failure.isEmpty())
        return run;
    if (process.exitStatus() != QProcess::NormalExit) {
        run.failure = QStringLiteral("%1 crashed").arg(command);
        return run;
    }
    run.exitCode = process.exitCode();
    if (run.exitCode != 0) {
        // Validators report on standard output, most other tools on standard error.
        run.failure
            = QStringLiteral("%1 failed with status %2:\n%3%4")
                  .arg(command)
                  .arg(run.exitCode)
                  .arg(QString::fromLocal8Bit(run.standardOutput), QString::fromLocal8Bit(run.standardError))
                  .trimmed();
    }
    return run;
}

void EndWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void StopProcess(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}
