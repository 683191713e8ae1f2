// Plays a sine through a real device for a few seconds of wall time and prints
// how much audio the device took, the longest gap between two callbacks and
// the device's settings. Arguments: [device type] [output device] [buffer size]
// [seconds] [input device]. With no arguments it lists the types and devices.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>


#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
// Runs as the device's callback while main's thread sleeps; main reads only the public atomics,
// and only after removing the callback.
class SineCounter final : public juce::AudioIODeviceCallback
{
public:
    // Until a device starts, the 48000 default stands in for the rate used in the phase step.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { sampleRate = device->getCurrentSampleRate(); }
    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        const auto now = juce::Time::getHighResolutionTicks();
        // The exchange stores this callback's time and returns the previous one. Zero means this
        // is the first callback, which has no gap before it.
        const auto last = lastTicks.exchange (now);
        if (last != 0)
        {
            // Example: 512-sample blocks at 48000 Hz arrive about 10.7 ms apart, so a gap of 40 ms
            // means blocks came late.
            const auto gapMs = juce::Time::highResolutionTicksToSeconds (now - last) * 1000.0;
            if (gapMs > longestGapMs.load())
                longestGapMs = gapMs;
        }

        // The peak covers every non-null input channel over the whole run, so it stays 0 when no
        // input device is opened.
        float peak = 0.0f;
        for (int c = 0; c < numInputs; ++c)
            if (inputs[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    peak = std::max (peak, std::abs (inputs[c][i]));
        if (peak > inputPeak.load())
            inputPeak = peak;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = 0.25f * (float) std::sin (phase);
            // A 440 Hz tone at 48000 Hz advances the phase by 2π·440/48000, about 0.0576 rad per
            // sample, and every output channel gets the same value.
            phase += juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    outputs[c][i] = value;
        }
        // Wrapping once per block keeps the phase near 0..2π, so sin does not lose precision over
        // a long run.
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
        // This counts frames, not channel samples, so samples / rate gives seconds of audio.
        samples += numSamples;
        ++callbacks;
    }

    std::atomic<juce::int64> samples { 0 }, callbacks { 0 }, lastTicks { 0 };
    std::atomic<double> longestGapMs { 0.0 };
    std::atomic<float> inputPeak { 0.0f };

private:
    double sampleRate = 48000.0, phase = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);
    for (auto* type : types)
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
    types.clear (false);

    if (argc < 3)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            // The toolkit needs a scan before getDeviceNames can return anything.
            type->scanForDevices();
            std::printf ("type '%s'\n", type->getTypeName().toRawUTF8());
            for (auto& name : type->getDeviceNames (false))
                std::printf ("  output '%s'\n", name.toRawUTF8());
            for (auto& name : type->getDeviceNames (true))
                std::printf ("  input '%s'\n", name.toRawUTF8());
        }
        return 0;
    }

    const juce::String typeName (argv[1]), outputName (argv[2]);
    // If no buffer size is given, 0 goes into the setup; if no length is given, the run lasts 5
    // seconds.
    const int bufferSize = argc > 3 ? std::atoi (argv[3]) : 0;
    const double seconds = argc > 4 ? std::atof (argv[4]) : 5.0;
    const juce::String inputName (argc > 5 ? argv[5] : "");

    manager.setCurrentAudioDeviceType (typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = outputName;
    setup.inputDeviceName = inputName;
    setup.bufferSize = bufferSize;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    // Only channels 0 and 1 are enabled, because both default-channel flags are off.
    setup.outputChannels.setRange (0, 2, true);
    if (inputName.isNotEmpty())
        setup.inputChannels.setRange (0, 2, true);

    const auto startOpen = juce::Time::getMillisecondCounterHiRes();
    // Two inputs are asked for only when an input device is named. The open time includes the
    // device's start.
    const auto error = manager.initialise (inputName.isNotEmpty() ? 2 : 0, 2, nullptr, false, {}, &setup);
    const auto openMs = juce::Time::getMillisecondCounterHiRes() - startOpen;
    auto* device = manager.getCurrentAudioDevice();
    if (error.isNotEmpty() || device == nullptr)
    {
        std::printf ("could not open: %s\n", error.toRawUTF8());
        return 1;
    }

    SineCounter counter;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The clock starts before the callback is added, so start-up delay lowers the percentage
    // printed below.
    manager.addAudioCallback (&counter);
    juce::Thread::sleep ((int) (seconds * 1000.0));
    // The callback is removed before the counters are read, so nothing writes to them during the
    // printf.
    manager.removeAudioCallback (&counter);
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto rate = device->getCurrentSampleRate();

    // The percentage is audio time over wall time. Example: 240000 samples at 48000 Hz is 5.00 s
    // of audio in 5.02 s of wall time, about 100 %.
    std::printf ("%s / '%s': %d Hz, buffer %d, opened in %.0f ms; %lld callbacks, %.2f s of audio in %.2f s "
                 "(%.0f %%), longest gap %.0f ms, input peak %.3f, xruns %d\n",
                 typeName.toRawUTF8(), outputName.toRawUTF8(), (int) rate, device->getCurrentBufferSizeSamples(),
                 openMs, (long long) counter.callbacks.load(), (double) counter.samples.load() / rate, elapsed,
                 100.0 * (double) counter.samples.load() / rate / elapsed, counter.longestGapMs.load(),
                 counter.inputPeak.load(), device->getXRunCount());
    // The device is closed here, while device and manager are still alive.
    manager.closeAudioDevice();
    return 0;
}
