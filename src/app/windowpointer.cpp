#include "app/windowpointer.h"

#include <QMouseEvent>
#include <QWidget>

WindowPointer::WindowPointer(QWidget& window)
    : QObject(&window)
    , m_window(window)
{
    m_window.setMouseTracking(true);
}

void WindowPointer::beginBusy()
{
    ++m_busyDepth;
    // When the last busy operation ends the pointer starts again from the default shape.
    m_idleShape = Default;
    apply();
}

void WindowPointer::endBusy()
{
    if (m_busyDepth > 0) {
        --m_busyDepth;
        apply();
    }
}

void WindowPointer::setHandCursor(const QCursor& cursor)
{
    m_handCursor = cursor;
    m_hasHandCursor = true;
}

void WindowPointer::watch(QWidget* control)
{
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

void WindowPointer::watchHandGroup(std::initializer_list<QWidget*> controls)
{
    for (QWidget* control : controls) {
        m_handGroup << control;
        watch(control);
    }
}

void WindowPointer::watchArrowGroup(std::initializer_list<QWidget*> controls)
{
    for (QWidget* control : controls) {
        watch(control);
    }
}

void WindowPointer::overArrowGroup()
{
    setIdleShape(Default);
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event)
{
    // A move that a child ignored comes to its parent too; only the control under the pointer counts.
    if (event->type() == QEvent::MouseMove &&
        !static_cast<QWidget*>(watched)->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        setIdleShape(m_handGroup.contains(watched) ? Custom : Default);
    }
    return QObject::eventFilter(watched, event);
}

void WindowPointer::setIdleShape(int shape)
{
    // While busy the hourglass stays whatever the pointer crosses.
    if (!isBusy()) {
        m_idleShape = shape;
        apply();
    }
}

void WindowPointer::apply()
{
    const int now = shape();
    if (now == m_shown) {
        return;
    }
    m_shown = now;
    switch (now) {
    case Hourglass:
        m_window.setCursor(Qt::WaitCursor);
        break;
    case Custom:
        // No cursor file: the custom shape shows the platform's default pointer.
        m_window.setCursor(m_hasHandCursor ? m_handCursor : QCursor(Qt::ArrowCursor));
        break;
    default:
        m_window.setCursor(Qt::ArrowCursor);
        break;
    }
}
