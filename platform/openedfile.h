#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// A file opened to be read whole, and what the system says it is. What it is comes from the
// opened file itself, never from a look at its path before the opening: between the two,
// something else (a pipe, whose reader waits for a writer for ever) could take the file's place.
// The opening waits for nothing, not even for a pipe's writer, and symbolic links are followed.
class OpenedFile
{
public:
    // Why the file at a path could not be opened as a regular file to read.
    enum class Failure {
        None,
        DoesNotExist,
        PermissionDenied,
        TooManySymbolicLinks, // a loop of links, as a rule
        Directory,
        NotRegularFile, // a device, a pipe or a socket
        Other,          // systemMessage() says what
    };

    explicit OpenedFile(const std::filesystem::path &path);
    ~OpenedFile();
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;

    Failure failure() const { return m_failure; }
    // The system's own words for the last failure, of the opening or of a read.
    QString systemMessage() const;
    // The file's size in bytes when it was opened.
    qint64 size() const { return m_size; }
    // Reads up to maxBytes into data from where the last read ended: the number of bytes read,
    // 0 at the end of the file, or -1 when the read failed.
    qint64 read(char *data, qint64 maxBytes);

private:
    Failure m_failure = Failure::None;
    std::error_code m_error;
    qint64 m_size = 0;
#ifdef Q_OS_WIN
    void *m_handle = nullptr; // a HANDLE, which windows.h defines
#else
    int m_descriptor = -1;
#endif
};
