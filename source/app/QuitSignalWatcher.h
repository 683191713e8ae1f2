#pragma once

#include <juce_events/juce_events.h>

// Turns SIGINT, SIGTERM and SIGHUP into the application's ordinary quit
// request, so a process stopped from a terminal, by the session manager or by
// closing the terminal it was started from saves its state like one quit from
// the menu. Signal handlers may only set a flag; a timer on
// the message thread picks it up. The handlers stay until the watcher is
// deleted, so signals that follow the first cannot end the process while
// it saves.
class QuitSignalWatcher final : private juce::Timer
{
public:
    QuitSignalWatcher();
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;
};
