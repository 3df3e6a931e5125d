#pragma once

#include <csetjmp>

// libpng and libjpeg report an error by a function of the program's own that must not return:
// it jumps back to where the series of calls began, into jump, which the library or the
// program keeps. WithoutError runs step, such a series, and tells whether it ran to its end.
// The jump skips whatever step had under way, so step makes no object that needs destroying;
// it writes only into objects that outlive it.
template <typename Step>
bool WithoutError(std::jmp_buf &jump, const Step &step)
{
    if (setjmp(jump))
        return false;
    step();
    return true;
}
