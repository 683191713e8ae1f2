#pragma once

#include <juce_core/juce_core.h>

// Collects what is written to the toolkit's log while it is installed. A
// thread the toolkit kills announces it there ("killing thread by force").
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    juce::String text() const
    {
        const juce::ScopedLock sl (lock);
        return lines.joinIntoString ("\n");
    }

    bool isEmpty() const
    {
        const juce::ScopedLock sl (lock);
        return lines.isEmpty();
    }

    bool mentionsAKill() const { return text().containsIgnoreCase ("killing thread"); }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};
