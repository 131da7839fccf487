#pragma once

#include "common/yielder.h"

#include <functional>

class ConsoleBatch;

// The command line's yield: nothing to wait for, and a stop once one was requested (by a signal).
// A file whose new content is already in place still gets its new name before the run stops:
// stopping between the two would leave an encrypted file under its plain name (safe, but its name
// not yet hidden). Decrypting a hidden name yields before anything is written, so it stops there
// with the file untouched.
class StopRequestYielder final : public Yielder
{
public:
    explicit StopRequestYielder(std::function<bool()> stopRequested);

    // The batch whose rename is let through; none before the run.
    void setBatch(const ConsoleBatch* batch) { m_batch = batch; }

    bool yieldToEvents() override;

private:
    std::function<bool()> m_stopRequested;
    const ConsoleBatch* m_batch = nullptr;
};
