#pragma once

#include "common/yielder.h"

#include <functional>

// The command line's yield: nothing to wait for, and a stop once one was requested (by a signal).
// Whether a file whose new content is already in place still gets its new name first is the run's
// to decide (ConsoleBatch::renameBeforeStopping).
class StopRequestYielder final : public Yielder
{
public:
    explicit StopRequestYielder(std::function<bool()> stopRequested);

    bool yieldToEvents() override;

private:
    std::function<bool()> m_stopRequested;
};
