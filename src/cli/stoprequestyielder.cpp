/*
 * Turns the given stop check into a yield whose answer becomes false once the check reports true.
 */
#include "cli/stoprequestyielder.h"

#include <utility>

StopRequestYielder::StopRequestYielder(std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested))
{
}

bool StopRequestYielder::yieldToEvents()
{
    return !m_stopRequested();
}
