#pragma once

#include "common/yielder.h"

#include <QElapsedTimer>

// The window's yield: lets pending events run, at most about once a frame, so that a large file
// is not slowed by event processing while the window stays responsive. Answers false once the
// window has started closing, so long work abandons what it holds and touches nothing more.
class WindowYielder final : public Yielder
{
public:
    WindowYielder();

    bool yieldToEvents() override;

    void setClosing() { m_closing = true; }
    bool closing() const { return m_closing; }

    // Milliseconds between two event-processing passes at the most.
    static constexpr qint64 FrameMs = 16;

private:
    QElapsedTimer m_sinceLast;
    bool m_closing = false;
};
