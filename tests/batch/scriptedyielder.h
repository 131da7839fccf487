#pragma once

#include "common/yielder.h"

#include <functional>

// A yield that runs the test's script, as if the user acted while the window handled its events.
// Its answer is the script's: false means the program is closing.
class ScriptedYielder final : public Yielder
{
public:
    bool yieldToEvents() override
    {
        ++calls;
        return onYield ? onYield() : true;
    }

    std::function<bool()> onYield;
    int calls = 0;
};
