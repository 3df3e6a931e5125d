#pragma once

#include <QString>

#include <filesystem>

// Paths in the system's own form: bytes on Linux, UTF-16 on Windows. A path on Linux
// may hold any bytes but '/' and NUL, also ones that are not UTF-8, which a QString cannot
// keep: Qt reads such a name with a replacement character in their place, and then the name no
// longer names the file. So the program keeps its paths in this form, and turns one into text
// only to show it.

// The directory that holds the running program's executable, or why it cannot be found. On
// Linux it is the executable's own directory, through any symbolic link to it
// (/proc/self/exe); on Windows the directory of the path the program was started by.
struct ProgramDirectory
{
    std::filesystem::path path; // empty when it cannot be found
    QString failure;            // why not; empty when it was found
};
ProgramDirectory FindProgramDirectory();

// The path as a reader can read it: on POSIX systems, its bytes read as UTF-8, and each byte
// that is not part of a UTF-8 character shown as \xNN (two lowercase hexadecimal digits); on
// Windows with its own separators.
QString ReadablePath(const std::filesystem::path &path);
