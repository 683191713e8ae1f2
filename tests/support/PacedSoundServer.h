#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// C++ side of support/paced-sound-server.sh: for test programs that run inside
// it (paced-sound-server.sh run -- PROGRAM), which exports the sink names.
namespace PacedSoundServer
{
constexpr int recordingRate = 48000;

bool isRunning();
juce::String outputSink();
juce::String inputSink();

// Polls until the condition holds or the time limit runs out.
bool waitFor (std::function<bool()> condition, int timeLimitMs);

// Streams the server lists: recording streams and playback streams.
int countSourceOutputs();
int countSinkInputs();

// Records the output sink's monitor (mono mix, 48 kHz) until stopped.
class OutputRecorder
{
public:
    explicit OutputRecorder (const juce::File& rawFile);
    ~OutputRecorder();

    bool start();              // true once the server lists the recording stream
    std::vector<float> stop(); // the recorded samples

private:
    juce::File file;
    juce::ChildProcess process;
};

// Plays a sound file into the input sink; returns at once.
bool startPlayingIntoInput (juce::ChildProcess& player, const juce::File& soundFile);

// Writes a stereo 16-bit WAV file holding a sine.
bool writeToneFile (const juce::File& file, double frequency, double seconds, float amplitude, int sampleRate);

struct ToneSpan
{
    double seconds = 0.0;       // from the first to the last window holding the tone
    double longestGapMs = 0.0;  // longest quiet stretch inside that span
    double gapAtSeconds = 0.0;  // where that stretch starts, from the tone's start
    double frequency = 0.0;     // from zero crossings inside the span
};

// Finds the stretch of a recording that holds a tone, in 5 ms windows.
ToneSpan findTone (const std::vector<float>& samples, int sampleRate);

// Estimated frequency of a stretch of samples from its zero crossings.
double zeroCrossingFrequency (const float* samples, int count, int sampleRate);
} // namespace PacedSoundServer
