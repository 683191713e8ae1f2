#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// Records a sound server's source (a sink's monitor: what that sink plays)
// as mono 48 kHz samples, and says at any moment which of its samples the
// sink is playing now, from the server's own timing: a recording sample
// index is then a point in time, to compare what a program said with what
// was heard at that moment.
class MonitorRecorder
{
public:
    static constexpr int rate = 48000;

    explicit MonitorRecorder (const juce::String& sourceName);
    ~MonitorRecorder();

    // Connects and starts recording; true once the stream runs.
    bool start();

    // Time into the recording, in seconds, of the sample the sink plays now.
    double playingNowSeconds();

    // Stops recording; the samples recorded.
    std::vector<float> stop();

private:
    void close();

    juce::String source;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::vector<float> samples; // filled on the server connection's thread, under its lock

    JUCE_DECLARE_NON_COPYABLE (MonitorRecorder)
};
