#include "xwindows.h"

#include <memory>

// Xlib's headers define macros such as None, Bool and Status that clash with Qt's names, so
// they come after every Qt header and stay out of the other sources.
#include <X11/Xlib.h>

namespace XWindows {

namespace {

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

DisplayConnection OpenDisplay()
{
    return DisplayConnection(XOpenDisplay(nullptr));
}

// Xlib's default error handler ends the whole test process on an error such as a window that
// has already gone; while one of these lives, errors are recorded instead. The handler is
// process-wide, so the previous one comes back afterwards.
class ErrorTrap
{
public:
    ErrorTrap()
        : m_previous(XSetErrorHandler(&record))
    {
        s_errorCode = Success;
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // The code of the first error since the trap was set; Success when none. Only errors of
    // requests that the server has answered count, so call it after XSync.
    int errorCode() const { return s_errorCode; }

private:
    static int record(Display *, XErrorEvent *event)
    {
        if (s_errorCode == Success)
            s_errorCode = event->error_code;
        return 0;
    }

    static inline int s_errorCode = Success;
    XErrorHandler m_previous;
};

} // namespace

std::optional<QRect> Geometry(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return std::nullopt;
    const ErrorTrap trap;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display.get(), window, &attributes) == 0)
        return std::nullopt;
    // Without a window manager the parent is the root window already, but translating keeps
    // this right for any parent.
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &x, &y, &child))
        return std::nullopt;
    XSync(display.get(), False);
    if (trap.errorCode() != Success)
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

bool TakesDeleteWindow(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return false;
    const ErrorTrap trap;
    const Atom deleteWindow = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
    Atom *protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display.get(), window, &protocols, &count) == 0)
        return false;
    const std::unique_ptr<Atom, int (*)(void *)> owned(protocols, &XFree);
    for (int i = 0; i < count; ++i) {
        if (protocols[i] == deleteWindow)
            return true;
    }
    return false;
}

QString SendDeleteWindow(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return QStringLiteral("cannot open the X display %1").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    const ErrorTrap trap;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the server hands the message to the client that made the window,
    // which is how a window manager reaches the program.
    if (XSendEvent(display.get(), window, False, NoEventMask, &event) == 0)
        return QStringLiteral("XSendEvent could not convert the close message");
    XSync(display.get(), False);
    if (trap.errorCode() != Success)
        return QStringLiteral("the X server refused the close message (error code %1)").arg(trap.errorCode());
    return QString();
}

} // namespace XWindows
