#pragma once

#include "common/yielder.h"

#include <functional>

// Counts the yields and, when told, answers false from a given yield on, as the window does
// once it is closing.
class CountingYielder final : public Yielder
{
public:
    explicit CountingYielder(int stopAt = 0)
        : m_stopAt(stopAt)
    {
    }

    bool yieldToEvents() override
    {
        ++count;
        if (m_stopAt != 0 && count >= m_stopAt) {
            if (count == m_stopAt && onStop) {
                onStop();
            }
            return false;
        }
        return true;
    }

    int count = 0;
    // Runs once, at the first yield that answers false.
    std::function<void()> onStop;

private:
    int m_stopAt;
};
