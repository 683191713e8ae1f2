// The tuner tray on the real standalone window: a click on the tab opens the
// tray and the tuner input, a 440 Hz tone arriving through a file-backed ALSA
// capture device shows as A4, and closing releases the input again. Also the
// "Tune It" failure box on a real window.

#include "engine/StandaloneTunerInput.h"
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/TemporaryAlsaHome.h"
#include "support/TestTones.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Access = CantrelEditorTestAccess;

namespace
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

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

// A real mouse click through the X server, as a user's would arrive.
bool clickOnScreen (juce::Point<int> position)
{
    juce::ChildProcess xdotool;
    if (! xdotool.start (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (position.x),
                                             juce::String (position.y), "click", "1" }))
        return false;

    // The window must keep handling events while xdotool waits for the pointer.
    return pumpUntil ([&] { return ! xdotool.isRunning(); }, 5000) && xdotool.getExitCode() == 0;
}

juce::Label* labelWithId (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == id)
            return dynamic_cast<juce::Label*> (child);
    return nullptr;
}

// Feeds a named pipe that an ALSA file plugin reads as its capture data:
// silence until the device's sample rate is known, then a continuous 440 Hz
// tone as stereo 32-bit floats (the first format the toolkit asks for). The
// reader waits for data and takes what is there, so the pipe is kept full
// (its default 64 KB is a fifth of a second) and every read finds a whole
// block. A reader that closes (the device being probed or closed) is waited
// for again.
class TonePipeWriter : private juce::Thread
{
public:
    explicit TonePipeWriter (const juce::File& pipe) : juce::Thread ("tone pipe writer"), path (pipe)
    {
        std::signal (SIGPIPE, SIG_IGN);
        valid = mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        if (valid)
            startThread();
    }

    ~TonePipeWriter() override { stopThread (4000); }

    bool isValid() const { return valid; }
    void setSampleRate (double rate) { sampleRate = rate; }

private:
    // One second of the tone holds a whole number of periods at the usual rates.
    static std::vector<float> oneSecondOfTone (double rate)
    {
        const auto mono = TestTones::sine (440.0, 0.25, rate, (int) rate);
        std::vector<float> interleaved (mono.size() * 2);
        for (size_t i = 0; i < mono.size(); ++i)
            interleaved[i * 2] = interleaved[i * 2 + 1] = mono[i];
        return interleaved;
    }

    void run() override
    {
        std::vector<float> silence (8192, 0.0f), tone;
        double toneRate = 0.0;

        while (! threadShouldExit())
        {
            const int fd = open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
            {
                wait (2); // no reader yet
                continue;
            }
            fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) & ~O_NONBLOCK);

            size_t position = 0;
            bool readerThere = true;
            while (readerThere && ! threadShouldExit())
            {
                if (const double rate = sampleRate.load(); rate > 0.0 && rate != toneRate)
                {
                    tone = oneSecondOfTone (rate);
                    toneRate = rate;
                    position = 0;
                }

                // The reader waits for data, so it gets silence until the rate is known.
                const auto& source = tone.empty() ? silence : tone;
                position %= source.size();

                // A blocking write of everything up to the loop's end.
                const auto written = write (fd, source.data() + position, (source.size() - position) * sizeof (float));
                if (written <= 0)
                    readerThere = false;
                else
                    position += (size_t) written / sizeof (float);
            }
            close (fd);
        }
    }

    juce::File path;
    std::atomic<double> sampleRate { 0.0 };
    bool valid = false;
};

// Drains the named pipe that the output device writes into at the pace of
// real playback, so that the device loop, which the "null" device under the
// file plugin would let spin, runs in real time.
class PacedPipeDrain : private juce::Thread
{
public:
    explicit PacedPipeDrain (const juce::File& pipe) : juce::Thread ("paced pipe drain"), path (pipe)
    {
        valid = mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        if (valid)
            startThread();
    }

    ~PacedPipeDrain() override { stopThread (4000); }

    bool isValid() const { return valid; }
    void setSampleRate (double rate) { sampleRate = rate; }

private:
    void run() override
    {
        // Open for reading without waiting for a writer, and stay open.
        const int fd = open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;

        std::vector<char> sink (1 << 16);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        double consumed = 0.0;

        while (! threadShouldExit())
        {
            // Stereo 32-bit floats at the device rate.
            const double bytesPerMs = sampleRate.load() * 8.0 / 1000.0;
            const double allowed = (juce::Time::getMillisecondCounterHiRes() - start) * bytesPerMs - consumed;
            if (allowed >= 8.0)
            {
                const auto wanted = juce::jmin (sink.size(), (size_t) allowed & ~(size_t) 7);
                const auto got = read (fd, sink.data(), wanted);
                consumed += got > 0 ? (double) got : allowed; // nothing there: do not build up credit
            }
            wait (2);
        }
        close (fd);
    }

    juce::File path;
    std::atomic<double> sampleRate { 44100.0 };
    bool valid = false;
};

juce::String asoundrcWithToneInput (const juce::File& pipe, const juce::File& outputPipe)
{
    return R"(
pcm.!default {
    type file
    slave.pcm "null"
    file "/dev/null"
    format "raw"
    hint.description "Cantrel Test Default|IOIDOutput"
}
pcm.cantrel_out {
    type file
    slave.pcm "null"
    file ")" + outputPipe.getFullPathName() + R"("
    format "raw"
    hint.description "Cantrel Test Output|IOIDOutput"
}
pcm.cantrel_tone {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile ")" + pipe.getFullPathName() + R"("
    format "raw"
    hint.description "Cantrel Tone Input|IOIDInput"
}
)";
}

juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOutOnly()
{
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
    configurations.add ({ 0, 2 });
    return configurations;
}

// Needs the audio path that prepares the pitch analyser with the device (on
// its way to the main line); enable it once that has landed.
TEST (TunerTrayLiveInput, DISABLED_ShowsA440ToneAsA4AndReleasesTheInputOnClose)
{
    const auto pipe = juce::File::createTempFile ("cantrel-tone-pipe");
    TonePipeWriter writer (pipe);
    ASSERT_TRUE (writer.isValid());

    const auto outputPipe = juce::File::createTempFile ("cantrel-output-pipe");
    PacedPipeDrain drain (outputPipe);
    ASSERT_TRUE (drain.isValid());

    TemporaryAlsaHome alsaHome (asoundrcWithToneInput (pipe, outputPipe).toRawUTF8());
    ASSERT_TRUE (alsaHome.isValid());

    juce::PropertySet settings;
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Cantrel Test Output\""
                                     " audioInputDeviceName=\"\" audioDeviceOutChans=\"11\"/>");
    settings.setValue ("shouldMuteInput", true);
    settings.setValue ("cantrelPlayerPreferredInput", "Cantrel Tone Input");

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Cantrel Player", juce::Colours::black, &settings,
                                                                  false, juce::String(), nullptr, stereoOutOnly(), false);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);

    auto* holder = juce::StandalonePluginHolder::getInstance();
    ASSERT_NE (holder, nullptr);
    auto& manager = holder->deviceManager;
    auto* editor = dynamic_cast<CantrelPlayerAudioProcessorEditor*> (holder->processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    pumpMessages (400);

    auto& tab = Access::tunerTab (*editor);
    ASSERT_TRUE (clickOnScreen (tab.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 1024; }, 3000)) << editor->getHeight();

    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Cantrel Tone Input");
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    ASSERT_EQ (device->getCurrentBitDepth(), 32);
    writer.setSampleRate (device->getCurrentSampleRate());
    drain.setSampleRate (device->getCurrentSampleRate());

    auto& view = Access::tunerView (*editor);
    auto* note = labelWithId (view, "tuner-note");
    auto* cents = labelWithId (view, "cents-label");
    auto* frequency = labelWithId (view, "frequency-label");
    ASSERT_TRUE (note != nullptr && cents != nullptr && frequency != nullptr);

    const bool heard = pumpUntil ([&] { return note->getText() == "A4"; }, 8000);
    EXPECT_TRUE (heard) << "note " << note->getText() << ", status "
                        << labelWithId (view, "status-label")->getText();
    if (heard)
    {
        pumpMessages (300); // a few more readings
        EXPECT_NEAR (cents->getText().getFloatValue(), 0.0f, 3.0f) << cents->getText();
        EXPECT_NEAR (frequency->getText().getFloatValue(), 440.0f, 1.0f) << frequency->getText();
    }

    ASSERT_TRUE (clickOnScreen (tab.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHeight() == 772; }, 3000)) << editor->getHeight();
    EXPECT_FALSE (holder->processor->getActiveEditor() == nullptr);
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "");
    if (auto* output = manager.getCurrentAudioDevice())
        EXPECT_EQ (output->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_TRUE (static_cast<bool> (holder->getMuteInputValue().getValue()));
    EXPECT_FALSE (Access::tunerTray (*editor).isVisible());

    window = nullptr;
    pipe.deleteFile();
    outputPipe.deleteFile();
}

TEST (TuneItOnScreen, AFailingAnalysisShowsTheWarningBox)
{
    TestTones::ScratchFolder scratch;
    const auto tooShort = scratch.file ("short.wav");
    ASSERT_TRUE (TestTones::writeAudioFile (tooShort, { TestTones::sine (440.0, 0.5, 44100.0, 32767) }, 44100.0));

    CantrelPlayerAudioProcessor processor;
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Short", 0.7, tooShort } } } }, 0, 0);
    auto editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    pumpMessages (200);

    Access::tuneItButton (*editor).onClick();

    juce::AlertWindow* box = nullptr;
    const bool shown = pumpUntil ([&]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                box = alert;
        return box != nullptr;
    }, 5000);
    ASSERT_TRUE (shown);

    EXPECT_EQ (box->getName(), "Could not tune this song");
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_EQ (Access::tuneItButton (*editor).getButtonText(), "Tune It");
    {
        const juce::ScopedLock sl (processor.libraryLock);
        EXPECT_FALSE (processor.library.libraries[0].songs[0].tuningAnalysed);
    }

    // The box describes itself as its title followed by the message.
    EXPECT_EQ (box->getDescription(), "Could not tune this song. The selected file could not be analysed.");

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (100);
    editor = nullptr;
}
} // namespace
