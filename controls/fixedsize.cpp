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
    // Leaving a state that fills, and answering a size, are queued: the window system sends a
    // state and its size in separate events, in either order. By the time the event loop runs
    // again, Qt has taken in both, so the window is really in the state that it asks to leave,
    // and answerSize() can tell a size that came with such a state from one given on its own.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            if (m_window.windowState() & Filling)
                QMetaObject::invokeMethod(this, &FixedSizeKeeper::leaveStatesThatFill, Qt::QueuedConnection);
            else
                takeFixedSize(); // normal, or minimized: nothing to wait for
        } else if (event->type() == QEvent::Resize && event->spontaneous()) {
            const QSize given = static_cast<QResizeEvent *>(event)->size();
            QMetaObject::invokeMethod(this, [this, given] { answerSize(given); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The states in which a window fills more than its own size.
    static constexpr Qt::WindowStates Filling = Qt::WindowMaximized | Qt::WindowFullScreen;

    bool isFixed() const { return m_window.minimumSize() == m_window.maximumSize(); }
    // The size that setFixedSize() gave: the smallest and the largest at once.
    QSize fixedSize() const { return m_window.maximumSize(); }

    // Asked of the window's handle, which passes the request on to the window system, and not
    // of the widget, which would take its normal size back at once: a Wayland compositor ends
    // the connection of a client whose maximized window takes another size than the one it
    // gave (Weston does).
    void leaveStatesThatFill()
    {
        QWindow *handle = m_window.windowHandle();
        if (handle && (handle->windowStates() & Filling))
            handle->setWindowStates(handle->windowStates() & ~Filling);
    }

    // In any state that does not fill, the window takes its own size again, if the window
    // system has not given it that already.
    void takeFixedSize()
    {
        if (isFixed() && m_window.size() != fixedSize())
            m_window.resize(fixedSize());
    }

    // Answers a size that the window system gave with the fixed one, once:
    // - The same size given again is the window system's final answer, and kept, so that the
    //   two never resize the window back and forth (m_refused holds the size last answered).
    // - The fixed size itself, or a window no longer fixed, clears m_refused, so that a later
    //   size is answered afresh.
    // - A size given with a state that fills is left to leaveStatesThatFill().
    void answerSize(QSize given)
    {
        if (!isFixed() || given == fixedSize()) {
            m_refused = QSize();
            return;
        }
        if ((m_window.windowState() & Filling) || given == m_refused)
            return;
        m_refused = given;
        m_window.resize(fixedSize());
    }

    QWidget &m_window;
    QSize m_refused; // the last size given and answered with the fixed one
};

} // namespace

void KeepFixedSize(QWidget &window)
{
    new FixedSizeKeeper(window);
}
