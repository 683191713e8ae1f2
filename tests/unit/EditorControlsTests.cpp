/*
 * Drives the editor's knobs, position slider, half-speed button, transport, loop controls and
 * keyboard shortcuts through their callbacks, then reads the outcome back from the processor's
 * parameters, atomics and library. HostLog is attached as a processor listener around a single
 * action and records the gesture-begin, value and gesture-end notifications in order, so tests can
 * check that the host sees one complete gesture. Each test sets up the library, and loads a song
 * where needed, before opening the editor. Observed gathers every processor value a shortcut can
 * change, so each row of the shortcut table states only how the state differs from the state
 * before the key.
 */
#include "EditorControlsFixture.h"

// The transport, knob and loop controls and the keyboard shortcuts, driven
// through the controls' callbacks and checked through the processor.

namespace
{
// Records the host gestures and value changes in the order the host sees them.
struct HostLog : juce::AudioProcessorListener
{
    // Entries read 'begin id', 'value id' or 'end id', in the order the processor calls the
    // listener.
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        events.add ("value " + name (p, index));
    }
    // Non-parameter changes are ignored, so they add no entries.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.add ("begin " + name (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.add ("end " + name (p, index));
    }

    // Uses the parameter's ID when it has one and falls back to its numeric index otherwise.
    static juce::String name (juce::AudioProcessor* p, int index)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]))
            return withId->paramID;
        return juce::String (index);
    }
};

using Fixture = EditorControlsFixture;
} // namespace

struct EditorKnobs : Fixture {};

TEST_F (EditorKnobs, WriteTheParameterWithAHostGestureAndStoreIntoTheSelectedSong)
{
    // Two songs with B (index 1) current, so knob writes must land on song 1 and leave song 0 at
    // its defaults.
    makeLibrary ({ "A", "B" }, 1);
    openEditor();

    struct Case { const char* knob; const char* id; double typed; float expected; };
    // Each case gives a typed value and the value the parameter must end at. Values outside a
    // knob's range clamp to its edge: -80 dB becomes -60, 9 dB becomes 6, 130% becomes 125 and 20%
    // becomes 50.
    const Case cases[] = {
        { "volume", "songVolume", -12.5, -12.5f }, { "volume", "songVolume", -80.0, -60.0f },
        { "volume", "songVolume", 9.0, 6.0f },     { "speed", "baseSpeed", 87.5, 87.5f },
        { "speed", "baseSpeed", 130.0, 125.0f },   { "speed", "baseSpeed", 20.0, 50.0f },
        { "pitch", "pitchSemitones", 3.0, 3.0f },  { "pitch", "pitchSemitones", -12.0, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " " + juce::String (c.typed));
        const juce::String knob (c.knob);
        // Chooses the slider by the case's knob name; any name other than volume or speed falls
        // through to pitch.
        auto& slider = knob == "volume" ? Access::volumeKnob (*editor)
                     : knob == "speed"  ? Access::speedKnob (*editor)
                                        : Access::pitchKnob (*editor);

        // Move off the value first so the change below always notifies.
        slider.setValue (slider.getMinimum() + 1.0, juce::dontSendNotification);

        // The listener is attached only around this one setValue, so the log holds exactly that
        // change's events.
        HostLog log;
        processor.addListener (&log);
        slider.setValue (c.typed, juce::sendNotificationSync);
        processor.removeListener (&log);

        EXPECT_FLOAT_EQ (parameter (c.id), c.expected);
        const juce::String id (c.id);
        EXPECT_EQ (log.events.joinIntoString (", "), "begin " + id + ", value " + id + ", end " + id);

        const auto stored = song (1);
        // Reads the song field matching the parameter. Pitch is stored as an integer and cast for
        // the float comparison.
        const float storedValue = id == "songVolume" ? stored.volumeDb
                                : id == "baseSpeed"  ? stored.baseSpeed
                                                     : (float) stored.pitchSemitones;
        EXPECT_FLOAT_EQ (storedValue, c.expected);
        // Song 0 must keep its defaults of -6 dB, 100% and 0 st through every case.
        EXPECT_EQ (song (0).volumeDb, -6.0f);
        EXPECT_EQ (song (0).baseSpeed, 100.0f);
        EXPECT_EQ (song (0).pitchSemitones, 0);
    }
}

TEST_F (EditorKnobs, WithoutASelectedSongOnlyTheParameterChanges)
{
    // A current index of -1 means no selected song, so knob moves reach the parameters but nothing
    // is stored into song 0.
    makeLibrary ({ "A" }, -1);
    openEditor();

    Access::volumeKnob (*editor).setValue (-20.0, juce::sendNotificationSync);
    Access::speedKnob (*editor).setValue (75.0, juce::sendNotificationSync);
    Access::pitchKnob (*editor).setValue (-4.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (parameter ("songVolume"), -20.0f);
    EXPECT_FLOAT_EQ (parameter ("baseSpeed"), 75.0f);
    EXPECT_FLOAT_EQ (parameter ("pitchSemitones"), -4.0f);
    EXPECT_EQ (song (0).volumeDb, -6.0f);
    EXPECT_EQ (song (0).baseSpeed, 100.0f);
    EXPECT_EQ (song (0).pitchSemitones, 0);
}

TEST_F (EditorKnobs, TheEditorsOwnWritesDoNotTravelBack)
{
    makeLibrary ({ "A" }, 0);
    loadCurrentSong();
    openEditor();
    processor.setPositionSeconds (5.0);

    // While updatingControls is set, the callbacks must treat changes as the editor's own refresh
    // of the controls: no host notifications, no parameter or song writes and no seek.
    Access::setUpdatingControls (*editor, true);
    HostLog log;
    processor.addListener (&log);
    Access::volumeKnob (*editor).setValue (-30.0, juce::sendNotificationSync);
    Access::speedKnob (*editor).setValue (60.0, juce::sendNotificationSync);
    Access::pitchKnob (*editor).setValue (5.0, juce::sendNotificationSync);
    // Gives the slider the 0 to 40 s song range so that 30 is an in-range value when it is set.
    Access::positionSlider (*editor).setRange (0.0, songSeconds, 0.01);
    Access::positionSlider (*editor).setValue (30.0, juce::sendNotificationSync);
    processor.removeListener (&log);
    Access::setUpdatingControls (*editor, false);

    EXPECT_TRUE (log.events.isEmpty()) << log.events.joinIntoString (", ");
    EXPECT_FLOAT_EQ (parameter ("songVolume"), -6.0f);
    EXPECT_EQ (song (0).baseSpeed, 100.0f);
    EXPECT_EQ (song (0).pitchSemitones, 0);
    EXPECT_NEAR (processor.getPositionSeconds(), 5.0, 0.01);
}

TEST_F (EditorKnobs, PositionSliderSeeksOnlyWhileTheMouseIsDownOnIt)
{
    makeLibrary ({ "A" }, 0);
    loadCurrentSong();
    openEditor();
    // The tick prepares the controls for the loaded song, so only the missing mouse press explains
    // why the position stays at 0.
    Access::tick (*editor);

    // A wheel turn or any other change without a pressed mouse button.
    Access::positionSlider (*editor).setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getPositionSeconds(), 0.0, 0.01);
}

TEST_F (EditorKnobs, HalfSpeedFollowsTheParameterNotTheButton)
{
    makeLibrary ({ "A" }, 0);
    openEditor();
    auto& button = Access::halfSpeedButton (*editor);

    // The button claims "on" but the parameter is off: the click turns it on.
    button.setToggleState (true, juce::dontSendNotification);
    HostLog log;
    processor.addListener (&log);
    // onClick toggles from the parameter's value of 0, so the parameter becomes 1 inside one host
    // gesture and song 0 stores it.
    button.onClick();
    processor.removeListener (&log);
    EXPECT_EQ (parameter ("halfSpeed"), 1.0f);
    EXPECT_TRUE (song (0).halfSpeed);
    EXPECT_EQ (log.events.joinIntoString (", "), "begin halfSpeed, value halfSpeed, end halfSpeed");

    // It ignores the editor's write guard.
    Access::setUpdatingControls (*editor, true);
    button.onClick();
    Access::setUpdatingControls (*editor, false);
    // The second click toggles back to 0 despite the guard, and the song follows.
    EXPECT_EQ (parameter ("halfSpeed"), 0.0f);
    EXPECT_FALSE (song (0).halfSpeed);
}

struct EditorTransport : Fixture
{
    void click (juce::Button& button)
    {
        // triggerClick posts the click through the message loop, so the pump lets it run before
        // the checks.
        button.triggerClick();
        pump (20);
    }
};

TEST_F (EditorTransport, PlayPausesAndResumesStopRewindsAndKeepsLoopAndSelection)
{
    makeLibrary ({ "A", "B" }, 1);
    loadCurrentSong();
    openEditor();

    click (Access::playButton (*editor));
    EXPECT_TRUE (processor.isPlaying());

    // Seeking while playing means the second Play press must pause in place at 12 s, not rewind.
    processor.setPositionSeconds (12.0);
    click (Access::playButton (*editor));
    EXPECT_FALSE (processor.isPlaying());
    EXPECT_NEAR (processor.getPositionSeconds(), 12.0, 0.01);

    // Loop state is set directly on the processor. Stop must rewind to 0 without touching it or
    // the current song at index 1.
    processor.loopEnabled = true;
    processor.loopStartSeconds = 3.0;
    processor.loopEndSeconds = 8.0;
    click (Access::stopButton (*editor));
    EXPECT_FALSE (processor.isPlaying());
    EXPECT_NEAR (processor.getPositionSeconds(), 0.0, 0.01);
    EXPECT_TRUE (processor.loopEnabled.load());
    EXPECT_EQ (processor.loopStartSeconds.load(), 3.0);
    EXPECT_EQ (processor.loopEndSeconds.load(), 8.0);
    EXPECT_EQ (processor.currentSongIndex.load(), 1);
}

TEST_F (EditorTransport, NextAndPreviousWrapAround)
{
    // Each case gives the song count, the current index (-1 for none), the direction and the
    // expected index after one press.
    struct Case { int count; int current; bool next; int expected; };
    // Every expected value matches (current + 1) mod count for next and (current - 1 + count) mod
    // count for previous. For example, previous from -1 with 3 songs gives (-1 - 1 + 3) mod 3 = 1,
    // and next from 2 wraps to 0.
    const Case cases[] = {
        { 3, -1, true, 0 },  { 3, -1, false, 1 }, { 1, -1, false, 0 }, { 2, -1, false, 0 },
        { 3, 2, true, 0 },   { 3, 0, false, 2 },  { 3, 1, true, 2 },   { 3, 1, false, 0 },
        { 1, 0, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " songs, current " + juce::String (c.current) + (c.next ? " >" : " <"));
        juce::StringArray titles;
        for (int i = 0; i < c.count; ++i)
            titles.add ("Song" + juce::String (i));
        makeLibrary (titles, c.current, titles); // the files need not exist
        openEditor();

        (c.next ? Access::nextSongButton (*editor) : Access::previousSongButton (*editor)).onClick();
        EXPECT_EQ (processor.currentSongIndex.load(), c.expected);
        // Destroys the editor before the next case rebuilds the library under it.
        editor.reset();
    }
}

TEST_F (EditorTransport, NextAndPreviousDoNothingInAnEmptyLibrary)
{
    makeLibrary ({}, -1);
    openEditor();
    // Records the version so the test can show that the presses left the library untouched, not
    // only the index.
    const int version = processor.libraryVersion.load();

    Access::nextSongButton (*editor).onClick();
    Access::previousSongButton (*editor).onClick();
    EXPECT_EQ (processor.currentSongIndex.load(), -1);
    EXPECT_EQ (processor.libraryVersion.load(), version);
}

TEST_F (EditorTransport, LoopToggleAndLoopPointButtons)
{
    makeLibrary ({ "A" }, 0);
    loadCurrentSong();
    openEditor();
    Access::tick (*editor); // enables the controls for the current song

    auto& loop = Access::loopButton (*editor);
    click (loop);
    EXPECT_TRUE (processor.loopEnabled.load());
    Access::tick (*editor); // the point buttons work only while the loop is on

    processor.setPositionSeconds (20.0);
    click (Access::setLoopStartButton (*editor));
    EXPECT_NEAR (processor.loopStartSeconds.load(), 20.0, 0.01);

    processor.setPositionSeconds (26.0);
    click (Access::setLoopEndButton (*editor));
    EXPECT_NEAR (processor.loopEndSeconds.load(), 26.0, 0.01);

    // An end before the start lands just after it.
    processor.setPositionSeconds (4.0);
    click (Access::setLoopEndButton (*editor));
    // The start is at 20 s, so an end requested at 4 s lands at 20.1 s, which is the start plus
    // 0.1 s.
    EXPECT_NEAR (processor.loopEndSeconds.load(), processor.loopStartSeconds.load() + 0.1, 1e-9);

    click (loop);
    EXPECT_FALSE (processor.loopEnabled.load());
    // Turning the loop off also resets both points to 0.
    EXPECT_EQ (processor.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
}

namespace
{
// What the shortcuts can change, read through the processor.
struct Observed
{
    bool handled = false;
    double position = 0.0;
    bool playing = false;
    juce::String order;
    int current = -1;
    bool loopOn = false;
    double loopStart = 0.0, loopEnd = 0.0;

    bool operator== (const Observed& o) const
    {
        // Positions and loop points compare within 0.01 s, and every other field compares exactly.
        return handled == o.handled && std::abs (position - o.position) < 0.01 && playing == o.playing
            && order == o.order && current == o.current && loopOn == o.loopOn
            && std::abs (loopStart - o.loopStart) < 0.01 && std::abs (loopEnd - o.loopEnd) < 0.01;
    }
};

// Lets gtest print both sides of a failed Observed comparison.
std::ostream& operator<< (std::ostream& os, const Observed& o)
{
    return os << "handled " << o.handled << ", position " << o.position << ", playing " << o.playing << ", order "
              << o.order << ", current " << o.current << ", loop " << o.loopOn << " " << o.loopStart << ".."
              << o.loopEnd;
}

// Plain flag values that the key lambdas wrap in ModifierKeys.
const auto shift = juce::ModifierKeys::shiftModifier;
const auto ctrl = juce::ModifierKeys::ctrlModifier;
const auto alt = juce::ModifierKeys::altModifier;
const auto cmd = juce::ModifierKeys::commandModifier;
} // namespace

struct EditorShortcuts : Fixture
{
    // Three songs, B loaded and paused (at 20 s when a song is current), the
    // given one current (-1: none), loop off.
    void prepare (int current)
    {
        // B is made current and loaded first. The same library is then rebuilt with the requested
        // current index, leaving B's load in place.
        makeLibrary ({ "A", "B", "C" }, 1);
        loadCurrentSong();
        makeLibrary ({ "A", "B", "C" }, current);
        openEditor();
        // The test loop checks this 20 s position only when a song is current.
        processor.setPositionSeconds (20.0);
    }

    Observed observe (bool handled)
    {
        // Titles are joined in library order, so moving B up shows as 'BAC'.
        return { handled, processor.getPositionSeconds(), processor.isPlaying(), titles().joinIntoString (""),
                 processor.currentSongIndex.load(), processor.loopEnabled.load(), processor.loopStartSeconds.load(),
                 processor.loopEndSeconds.load() };
    }
};

TEST_F (EditorShortcuts, TableOfKeysModifiersAndEffects)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        int current; // -1: no current song
        std::function<void (Observed&)> effect; // null: not used, nothing changes
    };

    // key builds a KeyPress from a key code with optional text. letter also uses the character as
    // its text, the way typed letters arrive.
    auto key = [] (int code, int mods = 0, juce::juce_wchar text = 0)
    { return juce::KeyPress (code, juce::ModifierKeys (mods), text); };
    auto letter = [] (char c, int mods = 0)
    { return juce::KeyPress (c, juce::ModifierKeys (mods), (juce::juce_wchar) c); };

    const auto right = juce::KeyPress::rightKey, left = juce::KeyPress::leftKey, up = juce::KeyPress::upKey,
               down = juce::KeyPress::downKey, space = juce::KeyPress::spaceKey;

    // Right and Left seek 10 s either way from 20 s. Up and Down move the current song one place
    // and the current index follows it. Shift passes only for letters. Ctrl, Alt and Cmd block
    // every key, as do modifiers on arrows and space. A key on which nothing changes can still
    // report handled, as at the list edges.
    const std::vector<Case> cases = {
        { "Right", key (right), 1, [] (Observed& o) { o.position = 30.0; } },
        { "Left", key (left), 1, [] (Observed& o) { o.position = 10.0; } },
        { "Space", key (space, 0, ' '), 1, [] (Observed& o) { o.playing = true; } },
        { "Up", key (up), 1, [] (Observed& o) { o.order = "BAC"; o.current = 0; } },
        { "Down", key (down), 1, [] (Observed& o) { o.order = "ACB"; o.current = 2; } },
        { "Up on the first", key (up), 0, [] (Observed&) {} },
        { "Down on the last", key (down), 2, [] (Observed&) {} },
        { "s", letter ('s'), 1, [] (Observed& o) { o.loopStart = 20.0; } },
        { "Shift+S", letter ('S', shift), 1, [] (Observed& o) { o.loopStart = 20.0; } },
        { "l", letter ('l'), 1, [] (Observed& o) { o.loopOn = true; } },
        { "Shift+L", letter ('L', shift), 1, [] (Observed& o) { o.loopOn = true; } },
        { "e", letter ('e'), 1, [] (Observed& o) { o.loopEnd = 20.0; } },
        { "Shift+E", letter ('E', shift), 1, [] (Observed& o) { o.loopEnd = 20.0; } },
        { "S as a key code only", key ('S'), 1, [] (Observed& o) { o.loopStart = 20.0; } },
        { "Ctrl+S", letter ('s', ctrl), 1, nullptr },
        { "Alt+L", letter ('l', alt), 1, nullptr },
        { "Cmd+E", letter ('e', cmd), 1, nullptr },
        { "Shift+Right", key (right, shift), 1, nullptr },
        { "Ctrl+Left", key (left, ctrl), 1, nullptr },
        { "Shift+Space", key (space, shift, ' '), 1, nullptr },
        { "Alt+Space", key (space, alt, ' '), 1, nullptr },
        { "Shift+Up", key (up, shift), 1, nullptr },
        { "Cmd+Down", key (down, cmd), 1, nullptr },
        { "x", letter ('x'), 1, nullptr },
        { "Up without a current song", key (up), -1, nullptr },
        { "Down without a current song", key (down), -1, nullptr },
        { "s without a current song", letter ('s'), -1, nullptr },
        { "l without a current song", letter ('l'), -1, nullptr },
        { "e without a current song", letter ('e'), -1, nullptr },
        // Without a selected song every position request goes to 0.
        { "Right without a current song", key (right), -1, [] (Observed&) {} },
        { "Space without a current song", key (space, 0, ' '), -1, [] (Observed& o) { o.playing = true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare (c.current);
        if (c.current >= 0)
            ASSERT_NEAR (processor.getPositionSeconds(), 20.0, 0.01);

        // The expected state starts as the state before the key, with handled set by whether the
        // case has an effect. The effect then edits only the fields the key should change.
        auto expected = observe (c.effect != nullptr);
        if (c.effect != nullptr)
            c.effect (expected);

        // Calls keyPressed directly on the editor, so the result does not depend on which
        // component has focus.
        const bool handled = editor->keyPressed (c.key);
        EXPECT_EQ (observe (handled), expected);

        // Each case gets a fresh library and editor from prepare.
        editor.reset();
    }
}

TEST_F (EditorShortcuts, LoopKeyTurnsTheLoopOffAndClearsBothPoints)
{
    prepare (1);
    processor.loopEnabled = true;
    processor.loopStartSeconds = 5.0;
    processor.loopEndSeconds = 9.0;

    // The l key on an active loop turns it off and also zeroes both points.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('l', {}, 'l')));
    EXPECT_FALSE (processor.loopEnabled.load());
    EXPECT_EQ (processor.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
}

TEST_F (EditorShortcuts, EndKeyBeforeTheStartLandsJustAfterIt)
{
    prepare (1);
    // The start is at 30 s and the position at 20 s, so the end lands 0.1 s after the start at
    // 30.1 s.
    processor.loopStartSeconds = 30.0;

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('e', {}, 'e')));
    EXPECT_NEAR (processor.loopEndSeconds.load(), 30.1, 1e-9);
}

TEST_F (EditorShortcuts, ArrowsInTheSongListMoveTheCurrentSongAndTheSelectionFollows)
{
    prepare (1);
    auto& list = Access::songList (*editor);

    // Down moves B from index 1 to 2, giving 'ACB'; the current index and the list's selected row
    // both follow to 2.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (titles().joinIntoString (""), "ACB");
    EXPECT_EQ (processor.currentSongIndex.load(), 2);
    EXPECT_EQ (list.getSelectedRow(), 2);

    // Two Ups move B from 2 back to 0: 'ACB' becomes 'ABC', then 'BAC'.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (titles().joinIntoString (""), "BAC");
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
}
