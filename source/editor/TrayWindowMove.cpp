/*
 * Keeps at most one asked-for window move, replaced by each ask, and drops it as soon as
 * isUnderway finds it done, overridden by another move or out of patience.
 */
#include "TrayWindowMove.h"

void TrayWindowMove::ask (juce::Point<int> from, juce::Point<int> to, juce::uint32 nowMs)
{
    move = Move { from, to, nowMs };
}

bool TrayWindowMove::isUnderway (juce::Point<int> toolkitPlace, std::optional<juce::Point<int>> serverPlace,
                                 juce::uint32 nowMs)
{
    if (! move.has_value())
        return false;

    const auto server = serverPlace.value_or (toolkitPlace);
    const bool done = server == move->to && toolkitPlace == move->to;
    const bool movedElsewhere = server != move->to && server != move->from;
    // Unsigned subtraction keeps the elapsed time right even across a wrap of the 32-bit
    // millisecond count.
    const bool outOfPatience = nowMs - move->askedAtMs > patienceMs;

    if (done || movedElsewhere || outOfPatience)
    {
        move.reset();
        return false;
    }

    return true;
}
