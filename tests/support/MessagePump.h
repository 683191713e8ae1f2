#pragma once

#include "support/ToolkitEventWakeup.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Runs the toolkit's message loop for a while, so that windows, timers and
// asynchronous calls do their work as they would in the application.
inline void pumpMessages (int milliseconds = 200)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds or the time is up; answers
// the condition's last value. Window-system events that a query of the
// condition read into the client's queue are handled on the next turn.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        wakeTheToolkitsEventLoop();
        pumpMessages (20);
    }
    return condition();
}

// Puts the component on the desktop as a window of its own and lets the window
// system map it. The first visibility change comes before the window is
// mapped, when no keyboard focus can be given, so it is repeated on the mapped
// window as the toolkit does for a later show.
inline void showOnScreen (juce::Component& component, int settleMs = 200)
{
    component.setTopLeftPosition (40, 40);
    component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    component.setVisible (true);
    pumpMessages (settleMs);
    component.visibilityChanged();
    pumpMessages (50);
}
