#include "standardstreams.h"

#include <QtGlobal>

// The descriptors and the signal are POSIX's. On Windows the window system's connection is
// no C runtime descriptor and there is no SIGPIPE, so there is nothing to prepare.
#ifdef Q_OS_UNIX

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

void OpenClosedDescriptorsOnNullDevice()
{
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // open() takes the lowest free descriptor, and the lower ones are open by now, so the
        // null device comes to stand where the closed one was.
        if (::fcntl(descriptor, F_GETFD) == -1)
            ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

} // namespace

void PrepareStandardStreams()
{
    OpenClosedDescriptorsOnNullDevice();
    std::signal(SIGPIPE, SIG_IGN);
}

#else

void PrepareStandardStreams()
{
}

#endif
