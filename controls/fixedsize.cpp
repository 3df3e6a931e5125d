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
        // Both answered from the event loop, once Qt has taken in all that the window system
        // gave with them: the window cannot ask to leave a state before it is in it, and a
        // size that comes with a state that fills goes with that state, whichever Qt hears of
        // first.
        if (event->type() == QEvent::WindowStateChange && m_window.windowState() & Filling) {
            QMetaObject::invokeMethod(this, &FixedSizeKeeper::leaveStatesThatFill, Qt::QueuedConnection);
        } else if (event->type() == QEvent::WindowStateChange) {
            takeFixedSize();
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

    void answerSize(QSize given)
    {
        const QSize fixed = m_window.maximumSize();
        if (!isFixed() || given == fixed) {
            m_refused = QSize();
            return;
        }
        // One given again after the answer stays.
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
