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
// followed by as many continuation bytes as it announces, the whole neither longer than the
// character needs, nor a surrogate, nor past U+10FFFF.
int Utf8CharacterLength(std::string_view text, size_t at)
{
    const quint8 lead = quint8(text[at]);
    if (lead < 0x80)
        return 1;
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + size_t(length) > text.size())
        return 0;
    // The second byte's range is narrower after E0 and F0 (which would otherwise begin
    // characters that fewer bytes hold), ED (surrogates) and F4 (past U+10FFFF).
    const quint8 secondLow = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const quint8 secondHigh = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    const quint8 second = quint8(text[at + 1]);
    if (second < secondLow || second > secondHigh)
        return 0;
    for (int i = 2; i < length; ++i) {
        const quint8 continuation = quint8(text[at + size_t(i)]);
        if (continuation < 0x80 || continuation > 0xBF)
            return 0;
    }
    return length;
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
