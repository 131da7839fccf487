#pragma once

#include <QCursor>
#include <QObject>

#include <initializer_list>

class QWidget;

// The window's pointer and its busy state. Busy operations may overlap (a folder add inside a
// batch run's yield), so they are counted: the hourglass shows while at least one is under way and
// is the only shape then. Otherwise the pointer follows what it is over: the hand picture over the
// push buttons, the arrow elsewhere.
class WindowPointer : public QObject
{
    Q_OBJECT

public:
    // The shapes, as values: 0 default, 11 hourglass (busy), 99 the hand picture.
    static constexpr int Default = 0;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    explicit WindowPointer(QWidget& window);

    int shape() const { return isBusy() ? Hourglass : m_idleShape; }
    bool isBusy() const { return m_busyDepth > 0; }
    void beginBusy();
    void endBusy();

    // The hand picture for the push buttons; without one they show the platform's default pointer.
    void setHandCursor(const QCursor& cursor);
    bool hasHandCursor() const { return m_hasHandCursor; }

    // Controls over which the pointer becomes the hand, and controls over which it becomes the
    // arrow. Both are watched for pointer moves.
    void watchHandGroup(std::initializer_list<QWidget*> controls);
    void watchArrowGroup(std::initializer_list<QWidget*> controls);
    // The pointer went over something of the arrow group that is not watched (the window
    // background, the list): the arrow, unless busy.
    void overArrowGroup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* control);
    void setIdleShape(int shape);
    void apply();

    QWidget& m_window;
    int m_busyDepth = 0;
    int m_idleShape = Default;
    int m_shown = Default;
    QCursor m_handCursor;
    bool m_hasHandCursor = false;
    QList<QObject*> m_handGroup;
};
