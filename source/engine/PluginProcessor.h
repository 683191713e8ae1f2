#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "AmbrelPitchAnalyser.h"
#include "CantrelLibrary.h"
#include "CantrelPlaybackStretch.h"
#include "HeardPositionTimeline.h"
#include "PracticeTransport.h"

#include <atomic>
#include <memory>

// The audio processor: owns the parameters, the song library, loading and
// playback through the time-stretcher, the loop, and the tuner's analyser.
// The editor works on its public members directly on the message thread.
class CantrelPlayerAudioProcessor : public juce::AudioProcessor,
                                    private juce::AsyncUpdater
{
public:
    // JUCE 7.0.5 has no AAX client-extension interface; the page file name is
    // kept for a host that would ask for it.
    class AAXExtensions
    {
    public:
        juce::String getPageFileName() const { return "CantrelPlayerPages.xml"; }
    };

    struct FileTuningResult
    {
        bool success = false;
        float detectedCents = 0.0f;
        float tunedSpeed = 100.0f;
        int suggestedPitch = 0;
        juce::String confidence { "--" };
        juce::String message;
    };

    CantrelPlayerAudioProcessor();
    ~CantrelPlayerAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    const AAXExtensions& getAAXClientExtensions() const { return aaxExtensions; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String pitchValueToText (int value, int maximumLength);
    static int pitchTextToValue (const juce::String& text);

    // Song selection, transport and loading (message thread).
    void selectSong (int index);
    void applySongParameters (const CantrelLibrary::Song& song);
    void activateCurrentSong (bool useSongParameters);
    void moveSong (int from, int to);
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    void setPositionSeconds (double seconds);
    void seekBySeconds (double deltaSeconds);
    double getPositionSeconds() const;
    void setPitchSemitones (int semitones);
    void syncCurrentSongFromParameters();
    juce::File getCurrentSongFile() const;
    void loadCurrentSource();

    // Per-song tuning analysis; blocking, any thread, touches no member.
    static FileTuningResult analyseFileTuning (const juce::File& file);

    // Posts the load of the selected song onto the message thread.
    void postLoad() { triggerAsyncUpdate(); }

    // Output samples from a block being handed to the device until its first
    // sample is heard, as the device reports it (0: positions are those handed
    // out); any thread. Positions answered are those heard.
    void setOutputLatencySamples (int samples) noexcept { outputLatencySamples = juce::jmax (0, samples); }
    int getOutputLatencySamples() const noexcept { return outputLatencySamples.load(); }

    juce::AudioProcessorValueTreeState parameters;
    juce::CriticalSection libraryLock;
    CantrelLibrary library;
    std::atomic<int32_t> currentSongIndex { -1 };
    std::atomic<int32_t> libraryVersion { 0 };
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readerThread { "Cantrel Player audio reader" };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    PracticeTransport transport;
    CantrelPlaybackStretch stretch;
    juce::CriticalSection audioLock;
    juce::AudioBuffer<float> playBuffer;
    bool prepared = false;
    std::atomic<bool> playWhenLoaded { false };
    std::atomic<bool> loopEnabled { false };
    std::atomic<double> loopStartSeconds { 0.0 };
    std::atomic<double> loopEndSeconds { 0.0 };
    AAXExtensions aaxExtensions;
    AmbrelPitchAnalyser pitchAnalyser;
    std::atomic<bool> tunerTrayOpen { false };
    std::atomic<float> tunerReferenceA { 440.0f };

private:
    void handleAsyncUpdate() override;

    // Audio-block helpers; the caller holds audioLock.
    void renderSongBlock (int numSamples);
    bool wrapLoopIfDue();
    void stopOnceEndIsHeard();
    bool songEndHeard() const noexcept;
    void mixSongInto (juce::AudioBuffer<float>& buffer, int numSamples) const;

    // Song position of the audio the processor hands out now: the
    // transport's position less the song the stretcher has read but not yet
    // played. The loop and the song's end go by it. The caller holds audioLock.
    double outputPositionSeconds() const noexcept;

    // Song position being heard at the device's output, the device's latency
    // behind what the processor hands out. The caller holds audioLock.
    double heardPositionSeconds() const noexcept;

    // After the position jumps (seek, stop, load): what is heard is taken to
    // jump with it. The caller holds audioLock.
    void restartHeardPosition() noexcept;

    // Duration of the selected song, 0 when none (takes libraryLock).
    double selectedSongDuration() const;

    // Last transport state seen under audioLock, answered while the audio
    // thread holds the lock. Written under audioLock only.
    void publishTransportState() noexcept;
    std::atomic<bool> publishedPlaying { false };
    std::atomic<double> publishedPosition { 0.0 };

    HeardPositionTimeline heardTimeline; // guarded by audioLock
    std::atomic<int> outputLatencySamples { 0 };

    // Raw parameter values read by the audio thread, looked up once.
    std::atomic<float>* const rawSongVolume { parameters.getRawParameterValue ("songVolume") };
    std::atomic<float>* const rawBaseSpeed { parameters.getRawParameterValue ("baseSpeed") };
    std::atomic<float>* const rawPitch { parameters.getRawParameterValue ("pitchSemitones") };
    std::atomic<float>* const rawHalfSpeed { parameters.getRawParameterValue ("halfSpeed") };
    std::atomic<float>* const rawMute { parameters.getRawParameterValue ("muteSong") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantrelPlayerAudioProcessor)
};
