#pragma once

#include <QString>

// What the loading tests ask of the operating system that Qt has no call for: how much memory
// the process takes and a limit on it, who may read every file, and a named pipe. Each is the
// system's own call, kept here alone.

// The memory that this process has reserved, in bytes: its address space on Linux, its
// committed memory on Windows; -1 where it cannot tell.
qint64 ReservedMemoryBytes();

// The most memory that this process has held at once so far, in bytes: its peak resident set
// on Linux, its peak working set on Windows; -1 where it cannot tell.
qint64 PeakResidentBytes();

// Lets this process reserve no more than growthBytes beyond what it holds now, and returns
// whether the limit is set: a limit on its address space on Linux (setrlimit), a job object
// that it puts itself in on Windows.
bool LimitMemoryGrowth(qint64 growthBytes);

// Why a limit that LimitMemoryGrowth sets would not hold, or an empty string where it holds.
QString MemoryLimitWeakness();

// Makes a named pipe (a FIFO) at path, which a reader that opens it waits on until a writer
// comes; returns whether it did. Only POSIX systems have them in the file system.
bool MakeNamedPipe(const QString &path);

// Why this process may read a file whatever permissions Qt gives it, or an empty string where
// a file's permissions can keep it out.
QString WhyEveryFileIsReadable();
