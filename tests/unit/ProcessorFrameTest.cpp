/*
 * Checks what a freshly built audio processor reports before any song is played: its default
 * library and playback state, its fixed host answers, the bus layouts it takes, its five
 * parameters with their order, ranges and texts, and that destroying it with a load still pending
 * ends quickly. Each test builds its own processor, so no state carries over between tests. The
 * helper reads a parameter's value in its own units rather than normalised.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Reads through the tree's atomic, so it gets the value in the parameter's own range. An id the
// tree does not know gives a null pointer here, and the test crashes instead of failing.
float raw (CantrelPlayerAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

} // namespace

TEST (ProcessorFrame, FreshProcessorHasDefaults)
{
    CantrelPlayerAudioProcessor p;

    // Exactly one library, empty and with nothing selected; -1 means "no song" both for the
    // library's selection and for the current song index.
    ASSERT_EQ (p.library.libraries.size(), 1u);
    EXPECT_EQ (p.library.libraries[0].name, "Default");
    EXPECT_TRUE (p.library.libraries[0].songs.empty());
    EXPECT_EQ (p.library.libraries[0].selectedSongIndex, -1);
    EXPECT_EQ (p.library.activeLibrary, 0);
    EXPECT_EQ (p.currentSongIndex.load(), -1);
    EXPECT_EQ (p.libraryVersion.load(), 0);
    EXPECT_EQ (p.readerSource, nullptr);
    EXPECT_FALSE (p.isPlaying());
    EXPECT_FALSE (p.loopEnabled.load());
    EXPECT_EQ (p.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (p.loopEndSeconds.load(), 0.0);
    EXPECT_FALSE (p.tunerTrayOpen.load());
    EXPECT_EQ (p.tunerReferenceA.load(), 440.0f);
    EXPECT_FALSE (p.playWhenLoaded.load());

    // Defaults compared in the parameters' own units, for example -6 on a range of -60 to 6, not
    // as normalised 0 to 1 values.
    EXPECT_FLOAT_EQ (raw (p, "songVolume"), -6.0f);
    EXPECT_FLOAT_EQ (raw (p, "baseSpeed"), 100.0f);
    EXPECT_FLOAT_EQ (raw (p, "pitchSemitones"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "halfSpeed"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "muteSong"), 0.0f);

    // The reader thread is already running after construction, before any prepareToPlay.
    EXPECT_TRUE (p.readerThread.isThreadRunning());
    EXPECT_EQ (p.readerThread.getThreadName(), "Cantrel Player audio reader");
}

TEST (ProcessorFrame, FixedAnswers)
{
    CantrelPlayerAudioProcessor p;

    EXPECT_EQ (p.getName(), "Cantrel Player");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // With a single program, asking for program 5 still leaves program 0 current.
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Every index but 0, negative ones too, has an empty name.
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getAAXClientExtensions().getPageFileName(), "CantrelPlayerPages.xml");
}

TEST (ProcessorFrame, BusesAndLayouts)
{
    CantrelPlayerAudioProcessor p;

    // One bus each way; the input is enabled by default, yet the first layout case shows that a
    // disabled input is still accepted.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; };
    // Only a stereo output is supported, with the input either disabled or stereo; mono or 5.1 on
    // either side is refused.
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorFrame, ParameterRangesAndSteps)
{
    CantrelPlayerAudioProcessor p;

    struct Case { const char* id; const char* name; float min, max, step, def; };
    const Case cases[] = {
        { "songVolume", "Song Volume", -60.0f, 6.0f, 0.1f, -6.0f },
        { "baseSpeed", "Speed", 50.0f, 125.0f, 0.01f, 100.0f },
        { "pitchSemitones", "Pitch", -12.0f, 12.0f, 1.0f, 0.0f },
        { "halfSpeed", "Half Speed", 0.0f, 1.0f, 1.0f, 0.0f },
        { "muteSong", "Mute Song", 0.0f, 1.0f, 1.0f, 0.0f },
    };

    const auto& params = p.getParameters();
    // Exactly five parameters; the loop pairs params[i] with cases[i], so it also checks their
    // order.
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& c = cases[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), c.id) << "order of parameters";
        // 100 is the maximum length, room enough for every full name.
        EXPECT_EQ (ranged->getName (100), c.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.max) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.step) << c.id;
        // A skew of 1 makes the mapping linear. The default is turned back into the parameter's
        // units before it is compared.
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << c.id;
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.def) << c.id;
        EXPECT_TRUE (ranged->isAutomatable());
    }

    // Only pitch carries the "st" label; volume has none.
    EXPECT_EQ (p.parameters.getParameter ("pitchSemitones")->getLabel(), "st");
    EXPECT_EQ (p.parameters.getParameter ("songVolume")->getLabel(), "");
}

TEST (ProcessorFrame, PitchTextsBothWays)
{
    CantrelPlayerAudioProcessor p;
    auto* pitch = p.parameters.getParameter ("pitchSemitones");

    struct ToText { int value; const char* text; };
    // Positive values get a plus sign and zero gets none, so 5 gives "+5 st" and 0 gives "0 st".
    const ToText toText[] = { { 5, "+5 st" }, { -7, "-7 st" }, { 0, "0 st" }, { 12, "+12 st" }, { -12, "-12 st" } };

    for (const auto& c : toText)
        EXPECT_EQ (pitch->getText (pitch->convertTo0to1 ((float) c.value), 3), c.text) << c.value;

    struct FromText { const char* text; int value; };
    // Fractions round to the nearest step (-12.4 to -12, 3.6 to 4), values beyond the range clamp
    // to ±12, text with no digits gives 0, and leading text such as "st " is skipped.
    const FromText fromText[] = {
        { "+5 st", 5 }, { "-7 st", -7 }, { "0 st", 0 }, { "-12.4", -12 }, { "20", 12 },
        { "-30 st", -12 }, { "no digits", 0 }, { "", 0 }, { "3.6", 4 }, { "st 2", 2 },
    };

    for (const auto& c : fromText)
        EXPECT_FLOAT_EQ (pitch->convertFrom0to1 (pitch->getValueForText (c.text)), (float) c.value) << c.text;
}

TEST (ProcessorFrame, DestructionCancelsPendingLoadAndStopsThreads)
{
    // Held in a unique_ptr so that the destruction below can be timed on its own.
    auto p = std::make_unique<CantrelPlayerAudioProcessor>();
    p->prepareToPlay (48000.0, 512);

    {
        // The song list and both indices change together under the library lock.
        const juce::ScopedLock sl (p->libraryLock);
        CantrelLibrary::Song song;
        // A path that does not exist gives postLoad a load to queue without any real file behind
        // it.
        song.file = juce::File ("/nonexistent/cantrel-test.wav");
        song.title = "missing";
        p->library.libraries[0].songs.push_back (song);
        p->library.libraries[0].selectedSongIndex = 0;
        p->currentSongIndex = 0;
    }

    p->postLoad();
    const auto start = juce::Time::getMillisecondCounter();
    p.reset();
    // Two thread stops of at most 2000 ms each, plus room to spare.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4500u) << "each thread stop waits at most 2000 ms";

    // Nothing of the pending load runs after destruction: dispatching the queue is harmless.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
