#include "programpaths.h"

#include <system_error>

#ifdef Q_OS_WIN

#include <QDir>

#include <windows.h>

#include <string>

ProgramDirectory FindProgramDirectory()
{
    // GetModuleFileNameW cuts a path that does not fit; a path of Windows is at most 32767
    // characters long.
    for (std::wstring executable(MAX_PATH, L'\0');; executable.resize(executable.size() * 2)) {
        const DWORD length = GetModuleFileNameW(nullptr, executable.data(), DWORD(executable.size()));
        if (length == 0)
            return {{}, QString::fromStdString(std::system_category().message(int(GetLastError())))};
        if (length < executable.size()) {
            executable.resize(length);
            return {std::filesystem::path(executable).parent_path(), QString()};
        }
    }
}

QString ReadablePath(const std::filesystem::path &path)
{
    return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
}

#else

#include <string_view>

ProgramDirectory FindProgramDirectory()
{
    // The kernel's link to the executable that runs, with every symbolic link resolved, as
    // bytes whatever they are.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {{}, QString::fromStdString(error.message())};
    return {executable.parent_path(), QString()};
}

namespace {

// The length of the UTF-8 character that begins at text[at], or 0 where none does: a lead byte
// followed by the right number of continuation bytes, neither longer than it must be, nor a
// surrogate, nor past U+10FFFF.
int Utf8CharacterLength(std::string_view text, size_t at)
{
    const auto byte = [&text](size_t i) { return i < text.size() ? quint8(text[i]) : 0; };
    const auto continues = [&byte](size_t i, quint8 low = 0x80, quint8 high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const quint8 lead = byte(at);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0, no character that two bytes hold; after ED, no surrogate.
        const bool second = lead == 0xE0 ? continues(at + 1, 0xA0) : lead == 0xED ? continues(at + 1, 0x80, 0x9F) : continues(at + 1);
        return second && continues(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After F0, no character that three bytes hold; after F4, nothing past U+10FFFF.
        const bool second = lead == 0xF0 ? continues(at + 1, 0x90) : lead == 0xF4 ? continues(at + 1, 0x80, 0x8F) : continues(at + 1);
        return second && continues(at + 2) && continues(at + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

QString ReadablePath(const std::filesystem::path &path)
{
    // By hand, because Qt's UTF-8 decoder puts one replacement character for a faulty sequence
    // and so does not say which bytes it replaced.
    const std::string_view bytes = path.native();
    QString readable;
    for (size_t at = 0; at < bytes.size();) {
        if (const int length = Utf8CharacterLength(bytes, at); length > 0) {
            readable += QString::fromUtf8(bytes.data() + at, length);
            at += size_t(length);
        } else {
            readable += QStringLiteral("\\x%1").arg(quint8(bytes[at]), 2, 16, QLatin1Char('0'));
            ++at;
        }
    }
    return readable;
}

#endif
