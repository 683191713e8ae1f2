#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The message boxes and confirmations a window test has opened: alert windows
// on the desktop that are currently modal, the newest last.
inline juce::Array<juce::AlertWindow*> openAlerts()
{
    juce::Array<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->isCurrentlyModal())
                alerts.add (alert);
    return alerts;
}

// The waits below look in steps of 50 ms. Tests that type into an alert once
// it is found depend on that pace: the window system needs a moment to hand a
// new window its focus.

// Runs the message loop until an alert is open; the newest one, or null when
// none opened in time.
inline juce::AlertWindow* waitForAlert (int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        if (auto alerts = openAlerts(); ! alerts.isEmpty())
            return alerts.getLast();
        pumpMessages (50);
    }
    return nullptr;
}

// Runs the message loop until no alert is open; false if one stayed.
inline bool waitForNoAlert (int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        if (openAlerts().isEmpty())
            return true;
        pumpMessages (50);
    }
    return openAlerts().isEmpty();
}
