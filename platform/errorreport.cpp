#include "errorreport.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

void ReportFatalError(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}
