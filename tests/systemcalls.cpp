#include "systemcalls.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <windows.h>
#include <psapi.h>

namespace {

PROCESS_MEMORY_COUNTERS_EX MemoryCounters()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                              sizeof counters))
        counters.cb = 0;
    return counters;
}

} // namespace

qint64 ReservedMemoryBytes()
{
    const PROCESS_MEMORY_COUNTERS_EX counters = MemoryCounters();
    return counters.cb != 0 ? qint64(counters.PrivateUsage) : -1;
}

qint64 PeakResidentBytes()
{
    const PROCESS_MEMORY_COUNTERS_EX counters = MemoryCounters();
    return counters.cb != 0 ? qint64(counters.PeakWorkingSetSize) : -1;
}

bool LimitMemoryGrowth(qint64 growthBytes)
{
    const qint64 reserved = ReservedMemoryBytes();
    // The job lives as long as the process: its handle is never closed.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (reserved < 0 || job == nullptr)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = SIZE_T(reserved + growthBytes);
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
        && AssignProcessToJobObject(job, GetCurrentProcess());
}

bool MakeNamedPipe(const QString &)
{
    return false;
}

QString WhyEveryFileIsReadable()
{
    return QStringLiteral("on Windows the permissions that Qt gives a file keep no one from reading it");
}

QString MemoryLimitWeakness()
{
    // Wine, which the Windows build's tests run under, gives its version through ntdll.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        return QStringLiteral("Wine takes a job's memory limit but does not enforce it");
    return QString();
}

#else

#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A field of /proc/self/status, which gives it in kilobytes.
qint64 StatusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

qint64 ReservedMemoryBytes()
{
    return StatusBytes("VmSize");
}

qint64 PeakResidentBytes()
{
    return StatusBytes("VmHWM");
}

bool LimitMemoryGrowth(qint64 growthBytes)
{
    const qint64 reserved = ReservedMemoryBytes();
    const rlim_t limit = rlim_t(reserved + growthBytes);
    const rlimit addressSpace{limit, limit};
    return reserved >= 0 && setrlimit(RLIMIT_AS, &addressSpace) == 0;
}

bool MakeNamedPipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QString WhyEveryFileIsReadable()
{
    return ::geteuid() == 0 ? QStringLiteral("running as root, who may read every file") : QString();
}

QString MemoryLimitWeakness()
{
    return QString();
}

#endif
