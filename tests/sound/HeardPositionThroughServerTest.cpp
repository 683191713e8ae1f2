// The position the S key stores is the one heard: the application's
// processor plays a song of beeps through the default device (the sound
// server's ALSA plug-in, as the application does), the server's output is
// recorded with its own clock, and at moments during playback the processor's
// position is compared with the song position being played at that moment,
// read off the beeps in the recording. Runs inside support/paced-sound-server.sh.
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/DeviceLatencyFeed.h"
#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/MonitorRecorder.h"
#include "support/PacedSoundServer.h"
#include "support/TestAudio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
namespace pss = PacedSoundServer;

constexpr double songRate = 48000.0;
constexpr double firstBeep = 0.25, beepSpacing = 0.5, beepLength = 0.03, beepHz = 1000.0;
constexpr double songSeconds = 30.0;

// Song time of the centre of beep k.
double beepCentre (int k) { return firstBeep + k * beepSpacing + beepLength / 2.0; }

juce::File writeBeepSong (const TestAudio::TempFolder& temp)
{
    auto file = temp.getFile ("beeps.wav");
    const auto generator = [] (int, juce::int64 frame) -> float
    {
        const double t = (double) frame / songRate;
        const double local = std::fmod (t - firstBeep + 100.0 * beepSpacing, beepSpacing);
        if (t < firstBeep || local >= beepLength)
            return 0.0f;
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * local / beepLength);
        return (float) (0.5 * window * std::sin (juce::MathConstants<double>::twoPi * beepHz * local));
    };
    EXPECT_TRUE (TestAudio::writeWav (file, songRate, 2, (juce::int64) (songSeconds * songRate), generator));
    return file;
}

// Energy centres, in seconds into the recording, of the beeps it holds.
std::vector<double> findBeepCentres (const std::vector<float>& recording)
{
    constexpr int hop = MonitorRecorder::rate / 1000; // 1 ms
    std::vector<double> energy (recording.size() / hop);
    double loudest = 0.0;
    for (size_t w = 0; w < energy.size(); ++w)
    {
        for (int i = 0; i < hop; ++i)
            energy[w] += (double) recording[w * hop + (size_t) i] * recording[w * hop + (size_t) i];
        loudest = std::max (loudest, energy[w]);
    }

    std::vector<double> centres;
    const double threshold = loudest * 0.01;
    for (size_t w = 0; w < energy.size();)
    {
        if (energy[w] < threshold)
        {
            ++w;
            continue;
        }

        // One beep: everything over the threshold, with 20 ms of quiet before the next.
        double sum = 0.0, weighted = 0.0;
        size_t quiet = 0, end = w;
        for (; end < energy.size() && quiet < 20; ++end)
        {
            quiet = energy[end] < threshold ? quiet + 1 : 0;
            sum += energy[end];
            weighted += energy[end] * ((double) end + 0.5);
        }
        centres.push_back (weighted / sum * hop / MonitorRecorder::rate);
        w = end;
    }
    return centres;
}

// Wall-clock times of the device's blocks, to tell a device running steadily
// from one whose blocks a busy machine held up.
class BlockTimes final : public juce::AudioIODeviceCallback
{
public:
    BlockTimes() : times (capacity) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        blockMs = 1000.0 * device->getCurrentBufferSizeSamples() / device->getCurrentSampleRate();
    }
    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);

        const auto index = count.load();
        if (index < capacity)
        {
            times[(size_t) index] = juce::Time::getMillisecondCounterHiRes();
            count = index + 1;
        }
    }

    // Whether every block in the stretch before atMs came on time.
    bool steadyBefore (double atMs, double stretchMs) const
    {
        const auto n = count.load();
        for (int i = 1; i < n; ++i)
            if (times[(size_t) i] > atMs - stretchMs && times[(size_t) i - 1] < atMs
                && times[(size_t) i] - times[(size_t) i - 1] > 1.5 * blockMs)
                return false;
        return true;
    }

private:
    static constexpr int capacity = 8192;
    std::vector<double> times;
    std::atomic<int> count { 0 };
    double blockMs = 10.0;
};

class HeardPositionThroughServer : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pss::isRunning()) << "run inside support/paced-sound-server.sh";
    }

    void TearDown() override
    {
        latencyFeed = nullptr;
        manager.removeAudioCallback (&blockTimes);
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        manager.closeAudioDevice();
    }

    TestAudio::TempFolder temp;
    juce::AudioDeviceManager manager;
    juce::AudioProcessorPlayer player;
    BlockTimes blockTimes;
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<DeviceLatencyFeed> latencyFeed;
};

TEST_P (HeardPositionThroughServer, PositionReadWhilePlayingIsTheOneBeingHeard)
{
    const float baseSpeed = GetParam();
    const double speed = baseSpeed / 100.0;
    const auto song = writeBeepSong (temp);

    {
        CantrelLibrary::Song entry;
        entry.file = song;
        entry.title = "beeps";
        entry.duration = songSeconds;
        entry.volumeDb = 0.0f;
        entry.baseSpeed = baseSpeed;
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries[(size_t) processor.library.activeLibrary].songs.push_back (entry);
    }
    // Selecting posts the load, as in the application.
    processor.selectSong (0);
    for (int waited = 0; processor.readerSource == nullptr && waited < 5000; waited += 50)
        pumpMessages (50);
    ASSERT_NE (processor.readerSource, nullptr);

    // The device the application opens on a desktop with a sound server: the default one.
    ASSERT_EQ (manager.initialiseWithDefaultDevices (0, 2), juce::String());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    player.setProcessor (&processor);
    manager.addAudioCallback (&player);
    manager.addAudioCallback (&blockTimes);
    latencyFeed = std::make_unique<DeviceLatencyFeed> (manager, [this] { return &processor; });

    MonitorRecorder recorder (pss::outputSink() + ".monitor");
    ASSERT_TRUE (recorder.start());

    processor.play();
    pumpMessages (1500); // the stretcher and the server settle

    // What is heard at a moment left the processor one latency before; a
    // block held up in that stretch delays the sound behind the device's own
    // figure, which is not what is measured here, so such readings are taken
    // again, up to a limit.
    const double latencyMs = 1000.0 * (processor.getOutputLatencySamples() + device->getCurrentBufferSizeSamples())
                           / device->getCurrentSampleRate();
    struct Reading
    {
        double heardAt, position;
        bool steady;
    };
    std::vector<Reading> readings;
    int steadyReadings = 0;
    for (int i = 0; i < 24 && steadyReadings < 6; ++i)
    {
        // Read between two looks at the server's clock; a look held up by a
        // busy machine makes the moment uncertain, so it is taken again.
        double before = 0.0, after = 1.0, position = 0.0;
        for (int attempt = 0; attempt < 10 && after - before > 0.003; ++attempt)
        {
            before = recorder.playingNowSeconds();
            position = processor.getPositionSeconds();
            after = recorder.playingNowSeconds();
        }
        ASSERT_LE (after - before, 0.003) << "the server's clock could not be read promptly";
        const bool steady = blockTimes.steadyBefore (juce::Time::getMillisecondCounterHiRes(), latencyMs + 50.0);
        steadyReadings += steady ? 1 : 0;
        readings.push_back ({ (before + after) / 2.0, position, steady });
        pumpMessages (230 + 37 * (i % 8)); // lands at other points between blocks each time
    }
    EXPECT_GE (steadyReadings, 6) << "the device's blocks came late too often to measure";
    pumpMessages (1200);
    const auto recording = recorder.stop();

    const auto centres = findBeepCentres (recording);
    ASSERT_GE (centres.size(), 4u) << "the beeps were not found in the recording";

    juce::String report;
    for (const auto& reading : readings)
    {
        if (! reading.steady)
        {
            report << "(late blocks) ";
            continue;
        }

        // The beeps on either side of the moment, in the recording.
        auto after = std::upper_bound (centres.begin(), centres.end(), reading.heardAt);
        ASSERT_TRUE (after != centres.begin() && after != centres.end()) << "no beep around " << reading.heardAt << " s";
        const double recordedBefore = *(after - 1), recordedAfter = *after;

        // Which beeps they are: the reading is far nearer than half a spacing.
        const double estimate = reading.position - (reading.heardAt - recordedBefore) * speed;
        const int k = juce::roundToInt ((estimate - beepCentre (0)) / beepSpacing);
        const double heardSong = beepCentre (k) + (reading.heardAt - recordedBefore) / (recordedAfter - recordedBefore)
                                                  * (beepCentre (k + 1) - beepCentre (k));

        const double errorMs = 1000.0 * (reading.position - heardSong);
        report << juce::String (errorMs, 1) << " ";
        EXPECT_NEAR (errorMs, 0.0, 15.0) << "at " << baseSpeed << " %, the position " << reading.position
                                         << " s was read while " << heardSong << " s was being heard";
    }

    std::cout << "speed " << baseSpeed << " %: device latency " << device->getOutputLatencyInSamples() << " + "
              << device->getCurrentBufferSizeSamples() << " samples at " << device->getCurrentSampleRate()
              << " Hz; position minus the one heard, ms: " << report << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Speeds, HeardPositionThroughServer, ::testing::Values (60.0f, 100.0f, 125.0f),
                          [] (const auto& info) { return "speed" + std::to_string ((int) info.param); });
} // namespace
