#include "xwindows.h"

#include <climits>
#include <memory>
#include <vector>

// Xlib's headers define macros such as None, Bool and Status that clash with Qt's names, so
// they come after every Qt header and stay out of the other sources.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The whole of a window's property of 32-bit items of this type, each as Xlib hands such items
// to the client, as a long; nothing where the window has no such property. The length asked
// for, in 32-bit units, is more than any property holds.
std::vector<unsigned long> Property32(Display *display, Window window, const char *name, Atom itemType)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, LONG_MAX / 4, False, itemType,
                           &type, &format, &count, &left, &data)
            != Success
        || !data)
        return {};
    const std::unique_ptr<unsigned char, int (*)(void *)> owned(data, &XFree);
    if (type != itemType || format != 32)
        return {};
    const auto *items = reinterpret_cast<const unsigned long *>(data);
    return std::vector<unsigned long>(items, items + count);
}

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

QString RequestStates(WindowId window, const QStringList &states)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return QStringLiteral("cannot open the X display %1").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    if (states.isEmpty() || states.size() > 2)
        return QStringLiteral("one message carries one or two states, not %1").arg(states.size());
    const ErrorTrap trap;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_WM_STATE", False);
    event.xclient.format = 32;
    constexpr long Add = 1;
    constexpr long FromAPager = 2; // the source of the request, as the EWMH numbers them
    event.xclient.data.l[0] = Add;
    for (int i = 0; i < states.size(); ++i)
        event.xclient.data.l[1 + i] = static_cast<long>(XInternAtom(display.get(), qPrintable(states.at(i)), False));
    event.xclient.data.l[3] = FromAPager;
    // The window manager listens on the root window for these.
    if (XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event)
        == 0)
        return QStringLiteral("XSendEvent could not convert the state message");
    XSync(display.get(), False);
    if (trap.errorCode() != Success)
        return QStringLiteral("the X server refused the state message (error code %1)").arg(trap.errorCode());
    return QString();
}

QStringList States(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return {};
    const ErrorTrap trap;
    QStringList names;
    for (const unsigned long atom : Property32(display.get(), window, "_NET_WM_STATE", XA_ATOM)) {
        char *name = XGetAtomName(display.get(), Atom(atom));
        if (!name)
            continue;
        names.append(QString::fromLatin1(name));
        XFree(name);
    }
    return names;
}

std::optional<WindowClass> Class(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return std::nullopt;
    const ErrorTrap trap;
    XClassHint hint{};
    if (XGetClassHint(display.get(), window, &hint) == 0)
        return std::nullopt;
    WindowClass windowClass{QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return windowClass;
}

std::optional<unsigned> KeyCodeFor(const QString &keysymName)
{
    const KeySym keysym = XStringToKeysym(keysymName.toLatin1().constData());
    if (keysym == NoSymbol)
        return std::nullopt;
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return std::nullopt;
    const KeyCode code = XKeysymToKeycode(display.get(), keysym);
    return code == 0 ? std::nullopt : std::optional<unsigned>(code);
}

bool WindowManagerRuns()
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return false;
    return Property32(display.get(), DefaultRootWindow(display.get()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1;
}

QList<QImage> Icons(WindowId window)
{
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return {};
    const ErrorTrap trap;
    // Width, height, then width x height points of 0xAARRGGBB, for each picture in turn.
    const std::vector<unsigned long> items = Property32(display.get(), window, "_NET_WM_ICON", XA_CARDINAL);
    const unsigned long count = items.size();
    QList<QImage> icons;
    unsigned long at = 0;
    while (at + 2 <= count) {
        const unsigned long width = items[at];
        const unsigned long height = items[at + 1];
        at += 2;
        // A size that the rest of the property cannot hold ends the list; divided, so that the
        // product of a bogus size cannot overflow.
        if (width == 0 || height == 0 || height > (count - at) / width)
            break;
        QImage icon(int(width), int(height), QImage::Format_ARGB32);
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x)
                icon.setPixel(x, y, QRgb(items[at++]));
        }
        icons.append(icon);
    }
    return icons;
}

} // namespace XWindows
