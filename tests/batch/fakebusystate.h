#pragma once

#include "batch/batchbusystate.h"

// Counts how the run takes and releases the busy state.
class FakeBusyState final : public BatchBusyState
{
public:
    void beginBusy() override { ++begins; }
    void endBusy() override { ++ends; }

    bool busy() const { return begins > ends; }

    int begins = 0;
    int ends = 0;
};
