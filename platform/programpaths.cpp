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

#include <algorithm>
#include <array>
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

// The well-formed UTF-8 characters of more than one byte, by the range of their lead byte:
// how many bytes the character takes, and the range its second byte must lie in. The second
// byte's range is narrower after E0 and F0, which would otherwise begin characters that fewer
// bytes hold, after ED (surrogates, which are no characters) and after F4 (past U+10FFFF).
// Lead bytes outside every range (80..C1, F5..FF) begin no character.
struct Utf8Lead
{
    quint8 first;
    quint8 last;
    int length;
    quint8 secondLow;
    quint8 secondHigh;
};

constexpr quint8 ContinuationLow = 0x80;
constexpr quint8 ContinuationHigh = 0xBF;

constexpr std::array<Utf8Lead, 8> Utf8Leads{{
    {0xC2, 0xDF, 2, ContinuationLow, ContinuationHigh},
    {0xE0, 0xE0, 3, 0xA0, ContinuationHigh},
    {0xE1, 0xEC, 3, ContinuationLow, ContinuationHigh},
    {0xED, 0xED, 3, ContinuationLow, 0x9F},
    {0xEE, 0xEF, 3, ContinuationLow, ContinuationHigh},
    {0xF0, 0xF0, 4, 0x90, ContinuationHigh},
    {0xF1, 0xF3, 4, ContinuationLow, ContinuationHigh},
    {0xF4, 0xF4, 4, ContinuationLow, 0x8F},
}};

bool InRange(quint8 byte, quint8 low, quint8 high)
{
    return byte >= low && byte <= high;
}

// The length of the UTF-8 character that begins at text[at], or 0 where none does: an ASCII
// byte, or a lead byte followed by as many continuation bytes as it announces.
int Utf8CharacterLength(std::string_view text, size_t at)
{
    const quint8 lead = quint8(text[at]);
    if (lead < 0x80)
        return 1;
    const auto row = std::ranges::find_if(Utf8Leads, [lead](const Utf8Lead &each) { return InRange(lead, each.first, each.last); });
    if (row == Utf8Leads.end() || at + size_t(row->length) > text.size())
        return 0;
    if (!InRange(quint8(text[at + 1]), row->secondLow, row->secondHigh))
        return 0;
    for (int i = 2; i < row->length; ++i) {
        if (!InRange(quint8(text[at + size_t(i)]), ContinuationLow, ContinuationHigh))
            return 0;
    }
    return row->length;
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
