#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// How a command-line tool ran: the install, packaging and validation tools that the tests of
// an installed Orvane rely on.
struct CommandRun
{
    // Why the command did not run to a successful end (it could not start, ran out of time,
    // crashed or exited with a failure status), with what it wrote; empty when it succeeded.
    QString failure;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs program to its end, killing it after timeoutMs. The test's own environment and working
// directory serve unless others are given.
CommandRun RunCommand(const QString &program, const QStringList &arguments, int timeoutMs,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      const QString &workingDirectory = QString());

// For a program that runs beside the test, such as a compositor or a bus: makes it end when the
// test process dies without stopping it (a crash, or CTest's timeout killing it). To be called
// before the process starts.
void EndWithTheTest(QProcess &process);

// Stops a program that runs beside the test: asks it to end, and kills it when it has not
// ended within timeoutMs.
void StopProcess(QProcess &process, int timeoutMs);
