#include "fixedsize.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

namespace {

class FixedSizeKeeper : public QObject
{
public:
    explicit FixedSizeKeeper(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Two answers wait for the event loop: leaving a state that fills (maximized or full
        // screen), and refusing a size. By then Qt has taken in all that the window system sent
        // with the event, so the window is in the state it is asked to leave, and a size that
        // came with such a state is known to go with it, whichever of the two Qt heard first.
        // Taking the fixed size back in any other state is done at once.
        if (event->type() == QEvent::WindowStateChange) {
            if (m_window.windowState() & Filling)
                QMetaObject::invokeMethod(this, &FixedSizeKeeper::leaveStatesThatFill, Qt::QueuedConnection);
            else
                takeFixedSize(); // in a state that does not fill, such as normal or minimized
        } else if (event->type() == QEvent::Resize && event->spontaneous()) {
            const QSize given = static_cast<QResizeEvent *>(event)->size();
            QMetaObject::invokeMethod(this, [this, given] { answerSize(given); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates Filling = Qt::WindowMaximized | Qt::WindowFullScreen;

    // Asked of the window's handle, which passes the request on to the window system, and not
    // of the widget, which would take its normal size back at once: a Wayland compositor ends
    // the connection of a client whose maximized window takes another size than the one it
    // gave (Weston does).
    void leaveStatesThatFill()
    {
        QWindow *handle = m_window.windowHandle();
        if (handle && handle->windowStates() & Filling)
            handle->setWindowStates(handle->windowStates() & ~Filling);
    }

    // Once the window system has put the window back in its normal state, the window takes its
    // own size again, if the window system has not given it that already.
    void takeFixedSize()
    {
        if (isFixed() && m_window.size() != m_window.maximumSize())
            m_window.resize(m_window.maximumSize());
    }

    bool isFixed() const { return m_window.minimumSize() == m_window.maximumSize(); }

    // Answers a size that the window system gave with the fixed one, but only once for the same
    // size: m_refused remembers the size last answered, so that the window system giving it
    // again is taken as its last word, rather than answered once more in a loop of resizes.
    // The window's own size, or a window no longer fixed, forgets it, so that a later size is
    // answered afresh. A size given with a state that fills is left to leaveStatesThatFill().
    void answerSize(QSize given)
    {
        const QSize fixed = m_window.maximumSize();
        if (!isFixed() || given == fixed) {
            m_refused = QSize();
            return;
        }
        if (m_window.windowState() & Filling || given == m_refused)
            return;
        m_refused = given;
        m_window.resize(fixed);
    }

    QWidget &m_window;
    QSize m_refused; // the last size given and answered with the fixed one
};

} // namespace

void KeepFixedSize(QWidget &window)
{
    new FixedSizeKeeper(window);
}
