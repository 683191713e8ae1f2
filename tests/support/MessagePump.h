#pragma once

#include <juce_events/juce_events.h>

// Runs the toolkit's message loop for a while, so that windows, timers and
// asynchronous calls do their work as they would in the application.
inline void pumpMessages (int milliseconds = 200)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds or the time is up; answers
// the condition's last value.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        pumpMessages (20);
    }
    return condition();
}
