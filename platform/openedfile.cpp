#include "openedfile.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <algorithm>

namespace {

OpenedFile::Failure FailureOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OpenedFile::Failure::DoesNotExist;
    case ERROR_ACCESS_DENIED:
        return OpenedFile::Failure::PermissionDenied;
    case ERROR_CANT_RESOLVE_FILENAME:
        return OpenedFile::Failure::TooManySymbolicLinks;
    default:
        return OpenedFile::Failure::Other;
    }
}

} // namespace

OpenedFile::OpenedFile(const std::filesystem::path &path)
{
    // Others may go on reading, writing and deleting the file meanwhile, as on POSIX systems.
    // Backup semantics let a directory be opened, so that it is named as one rather than refused
    // for permission.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_error = std::error_code(int(error), std::system_category());
        m_failure = FailureOf(error);
        return;
    }
    m_handle = handle;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        m_failure = Failure::NotRegularFile;
    } else if (!GetFileInformationByHandle(handle, &information)) {
        m_error = std::error_code(int(GetLastError()), std::system_category());
        m_failure = Failure::Other;
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        m_failure = Failure::Directory;
    } else {
        m_size = qint64(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    }
}

OpenedFile::~OpenedFile()
{
    if (m_handle != nullptr)
        CloseHandle(m_handle);
}

qint64 OpenedFile::read(char *data, qint64 maxBytes)
{
    // ReadFile counts in 32 bits.
    const DWORD wanted = DWORD(std::min<qint64>(maxBytes, 1 << 30));
    DWORD read = 0;
    if (!ReadFile(m_handle, data, wanted, &read, nullptr)) {
        m_error = std::error_code(int(GetLastError()), std::system_category());
        return -1;
    }
    return read;
}

#else

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

OpenedFile::Failure FailureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a part of the path that should be a directory is not one
        return OpenedFile::Failure::DoesNotExist;
    case EACCES:
    case EPERM:
        return OpenedFile::Failure::PermissionDenied;
    case ELOOP:
        return OpenedFile::Failure::TooManySymbolicLinks;
    case ENXIO: // a socket, or a device whose driver is missing
        return OpenedFile::Failure::NotRegularFile;
    default:
        return OpenedFile::Failure::Other;
    }
}

} // namespace

OpenedFile::OpenedFile(const std::filesystem::path &path)
{
    // O_NONBLOCK: a pipe opens at once, with or without a writer, to be refused below, and so
    // does a device that would wait for a line or a medium. O_NOCTTY: a terminal opened does not
    // become the program's own. O_CLOEXEC: no program that this one starts inherits the file.
    m_descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_descriptor < 0) {
        m_error = std::error_code(errno, std::generic_category());
        m_failure = FailureOf(errno);
        return;
    }
    struct stat status{};
    if (::fstat(m_descriptor, &status) != 0) {
        m_error = std::error_code(errno, std::generic_category());
        m_failure = Failure::Other;
    } else if (S_ISDIR(status.st_mode)) {
        m_failure = Failure::Directory;
    } else if (!S_ISREG(status.st_mode)) {
        m_failure = Failure::NotRegularFile;
    } else {
        m_size = qint64(status.st_size);
    }
}

OpenedFile::~OpenedFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 OpenedFile::read(char *data, qint64 maxBytes)
{
    for (;;) {
        const ssize_t read = ::read(m_descriptor, data, size_t(maxBytes));
        if (read >= 0)
            return read;
        // A signal that came before anything was read.
        if (errno != EINTR) {
            m_error = std::error_code(errno, std::generic_category());
            return -1;
        }
    }
}

#endif

QString OpenedFile::systemMessage() const
{
    return QString::fromStdString(m_error.message());
}
