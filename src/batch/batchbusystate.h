#pragma once

// The window's busy state (the hourglass pointer), as one busy operation holds it. The window counts
// the operations that hold it, so a folder add that ends inside a run's yield leaves the hourglass in
// place until the run ends too. Every beginBusy is matched by exactly one endBusy.
class BatchBusyState
{
public:
    virtual ~BatchBusyState() = default;

    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;
};
