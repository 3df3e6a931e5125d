// Preloaded into a program by tst_fileopening (LD_PRELOAD): just before the program first opens
// the path in ORVANE_SWAP_AT, renames the file in ORVANE_SWAP_IN onto it. So what the program
// opens is not what it may have looked at before, every time, as when another process swaps
// the file at the worst moment.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void SwapIfAt(const char *path)
{
    static bool swapped = false;
    const char *at = std::getenv("ORVANE_SWAP_AT");
    const char *in = std::getenv("ORVANE_SWAP_IN");
    if (swapped || at == nullptr || in == nullptr || std::strcmp(path, at) != 0)
        return;
    swapped = true;
    if (std::rename(in, at) != 0) {
        std::perror("swapbeforeopen: rename");
        std::abort();
    }
}

// The mode that follows the flags only where a file may be made.
mode_t ModeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

template<typename Function>
Function *Next(const char *name)
{
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

} // namespace

// C's open and its relatives, each passing on to the C library's own.
extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapIfAt(path);
    static const auto next = Next<int(const char *, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapIfAt(path);
    static const auto next = Next<int(const char *, int, ...)>("open64");
    return next(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapIfAt(path);
    static const auto next = Next<int(int, const char *, int, ...)>("openat");
    return next(directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapIfAt(path);
    static const auto next = Next<int(int, const char *, int, ...)>("openat64");
    return next(directory, path, flags, mode);
}

}
