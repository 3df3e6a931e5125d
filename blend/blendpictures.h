#pragma once

#include <functional>

class PictureSurface;

// What starts a pass, such as the button that the user clicked: disabled while the pass
// runs, so that no second pass can start inside it.
class Trigger
{
public:
    virtual ~Trigger() = default;
    virtual void setTriggerEnabled(bool enabled) = 0;
};

// Whether a pass goes on after the pending events have been handled: it stops early only
// when the events hook says so, which the program's hook does once the window that shows the
// pass is no longer visible, closed or hidden.
enum class Continuation { GoOn, Stop };

// Handles every pending event of the window system and returns.
using EventsHook = std::function<Continuation()>;

// Walks the first source column by column, mixes the colours that the two sources show at
// each point and writes the mix at the same point of the target, handing control to the
// events hook after every point. Only the first source's size bounds the walk.
void BlendPictures(const PictureSurface &first, const PictureSurface &second,
                   PictureSurface &target, Trigger &trigger, const EventsHook &handleEvents);
