// How a restore reads each value of a state document: defaults, limits,
// names, selections, the legacy layout and values that are not finite.
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace StateTestSupport;

namespace
{
// Each test owns one processor and may call load on it several times. Every restore replaces the
// libraries left by the one before, which is why later checks read libraryAt (0) again.
struct StateReadingTest : ::testing::Test
{
    // Builds a document from the root attributes and the child elements, restores it, and then
    // checks the processor's invariants. Only the first failure message is streamed, and the
    // conditional keeps front() from being called on an empty list.
    void load (const juce::String& rootAttributes, const juce::String& children)
    {
        restore (processor, blockFromText (documentText (rootAttributes, children)));
        const auto failures = invariantFailures (processor);
        EXPECT_TRUE (failures.empty()) << (failures.empty() ? std::string() : failures.front());
    }

    // at() throws on an index past the end, so a missing library fails the test instead of reading
    // out of bounds.
    const CantrelLibrary::Library& libraryAt (size_t index) { return processor.library.libraries.at (index); }
    const CantrelLibrary::Song& firstSong() { return libraryAt (0).songs.at (0); }

    CantrelPlayerAudioProcessor processor;
};

// Gives count SONG elements with paths /music/song0.wav, /music/song1.wav and so on, each 60
// seconds long. The loop tests' end value of 60 comes from this duration. extraAttributes is
// pasted inside every tag.
juce::String songs (int count, const juce::String& extraAttributes = {})
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << "<SONG path=\"/music/song" << i << ".wav\" duration=\"60\" " << extraAttributes << "/>";
    return text;
}

// The name and extra are pasted into the opening tag as they are, so callers pass text that needs
// no XML escaping. extra carries attributes such as selectedSongIndex.
juce::String library (const juce::String& name, const juce::String& content, const juce::String& extra = {})
{
    return "<LIBRARY name=\"" + name + "\" " + extra + ">" + content + "</LIBRARY>";
}
} // namespace

TEST_F (StateReadingTest, NumbersThatAreNotFiniteReadAsAbsent)
{
    // "1e40" is finite as a double but not once narrowed to a float.
    for (const juce::String bad : { "nan", "-NaN", "inf", "-Infinity", "1e400", "-1e400" })
    {
        // The parameters are moved away from their defaults before each restore. The checks then
        // show that a bad value gives the default (-6, 100) and not the value held before (-20,
        // 70).
        setParameterValue (processor, "songVolume", -20.0f);
        setParameterValue (processor, "baseSpeed", 70.0f);
        const auto n = "\"" + bad + "\"";

        // The second song is selected, so its volume and speed come from the parameters. Those get
        // the same bad text through their PARAM elements.
        load ("loopEnabled=\"1\" loopStartSeconds=" + n + " loopEndSeconds=" + n + " tunerReferenceA=" + n,
              "<PARAM id=\"songVolume\" value=" + n + "/><PARAM id=\"baseSpeed\" value=" + n + "/>"
                  + library ("L", "<SONG path=\"/a.wav\" tuningAnalysed=\"1\" duration=\"30\"/>"
                                  "<SONG path=\"/b.wav\" tuningAnalysed=\"1\" duration=" + n + " volumeDb=" + n + " baseSpeed=" + n
                                  + " detectedCents=" + n + " tunedSpeed=" + n + "/>",
                              "selectedSongIndex=\"1\""));

        const auto& song = libraryAt (0).songs.at (1);
        // Every bad number on the second song reads as absent: a duration of 0, cents of 0 and a
        // tuned speed of 100.
        EXPECT_EQ (song.duration, 0.0) << bad;
        EXPECT_EQ (song.detectedCents, 0.0f) << bad;
        EXPECT_EQ (song.tunedSpeed, 100.0f) << bad;
        // With the cents read as 0 and tuningAnalysed set, the derived pitch is 0.
        EXPECT_EQ (song.suggestedPitch, 0) << bad;
        // The selected song takes the parameters, which took their defaults.
        EXPECT_EQ (song.volumeDb, -6.0f) << bad;
        EXPECT_EQ (song.baseSpeed, 100.0f) << bad;
        EXPECT_EQ (parameterValue (processor, "songVolume"), -6.0f) << bad;
        EXPECT_EQ (parameterValue (processor, "baseSpeed"), 100.0f) << bad;
        // The selected song's duration reads as 0, so the loop has no room. Both ends are 0 and
        // the loop is off, even though loopEnabled is 1.
        EXPECT_EQ (processor.loopStartSeconds.load(), 0.0) << bad;
        EXPECT_EQ (processor.loopEndSeconds.load(), 0.0) << bad;
        EXPECT_FALSE (processor.loopEnabled.load()) << bad;
        // The tuner reference falls back to 440 like the other values.
        EXPECT_EQ (processor.tunerReferenceA.load(), 440.0f) << bad;
    }

    // The only song is selected and takes the parameters' values, which are at their defaults
    // after the loop. tunedSpeed at 3.5e38 is beyond float's largest value, about 3.4e38, so it
    // too reads as absent.
    load ({}, library ("L", "<SONG volumeDb=\"1e40\" baseSpeed=\"-1e40\" detectedCents=\"1e39\" tunedSpeed=\"3.5e38\"/>"));
    EXPECT_EQ (firstSong().volumeDb, -6.0f);
    EXPECT_EQ (firstSong().baseSpeed, 100.0f);
    EXPECT_EQ (firstSong().detectedCents, 0.0f);
    EXPECT_EQ (firstSong().tunedSpeed, 100.0f);
}

TEST_F (StateReadingTest, SongValuesAreTakenAsStoredExceptThePitches)
{
    // The first song is selected and takes the parameter values; the second keeps what it stored.
    load ({}, library ("L", "<SONG duration=\"-5\"/><SONG path=\"/m/x.flac\" duration=\"-5\" volumeDb=\"99\" baseSpeed=\"3\" "
                            "pitchSemitones=\"20\" suggestedPitch=\"-40\" detectedCents=\"1e30\" tunedSpeed=\"1e6\" confidence=\"\"/>"));

    // The second song is not selected, so these values stay as stored, even a negative duration
    // and a volume of 99.
    const auto& song = libraryAt (0).songs.at (1);
    EXPECT_EQ (song.duration, -5.0);
    EXPECT_EQ (song.volumeDb, 99.0f);
    EXPECT_EQ (song.baseSpeed, 3.0f);
    // Pitches are limited to plus or minus 12: 20 becomes 12 and -40 becomes -12.
    EXPECT_EQ (song.pitchSemitones, 12);
    EXPECT_EQ (song.suggestedPitch, -12);
    // 1e30 still fits in a float, so it is kept, unlike the 1e39 case above.
    EXPECT_EQ (song.detectedCents, 1e30f);
    EXPECT_EQ (song.tunedSpeed, 1e6f);
    // An empty confidence is kept as empty and is not replaced by the "--" used when the attribute
    // is absent.
    EXPECT_EQ (song.confidence, "");
    // A negative duration counts as no length: the loop has no room.
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
}

TEST_F (StateReadingTest, AbsentSongAttributesTakeTheirDefaults)
{
    // The first song has a path with a space and two dots. The second has an explicit empty title,
    // and the third has no attributes at all.
    load ({}, library ("L", "<SONG path=\"/music/My tune.final.mp3\"/><SONG title=\"\"/><SONG/>"));

    const auto& song = firstSong();
    EXPECT_EQ (song.file.getFullPathName(), "/music/My tune.final.mp3");
    // The title is taken from the file name without its last extension: "My tune.final.mp3" gives
    // "My tune.final".
    EXPECT_EQ (song.title, "My tune.final");
    EXPECT_EQ (song.duration, 0.0);
    EXPECT_EQ (song.pitchSemitones, 0);
    EXPECT_FALSE (song.halfSpeed || song.managedCopy || song.tuningAnalysed);
    EXPECT_EQ (song.tunedSpeed, 100.0f);
    EXPECT_EQ (song.confidence, "--");

    // An empty title that is present stays empty and is not derived from the path.
    EXPECT_EQ (libraryAt (0).songs.at (1).title, "");
    // A song without a path gets a default juce::File and, having nothing to derive from, an empty
    // title.
    EXPECT_EQ (libraryAt (0).songs.at (2).file, juce::File());
    EXPECT_EQ (libraryAt (0).songs.at (2).title, "");
}

TEST_F (StateReadingTest, MissingSuggestedPitchIsDerivedFromTheCents)
{
    // The expected values fit minus cents/100, rounded to the nearest whole number with halves
    // going to the even one, then limited to plus or minus 12. For example -350 gives 3.5 and then
    // 4, 149 gives -1.49 and then -1, and 5000 gives -50 and then -12. An unanalysed song gets 0.
    struct Case { const char* cents; const char* analysed; int expected; };
    const Case cases[] = {
        { "-150", "1", 2 },  // 1.5 goes to the even neighbour
        { "-250", "1", 2 },
        { "-50", "1", 0 },
        { "-350", "1", 4 },
        { "149", "1", -1 },
        { "5000", "1", -12 },
        { "-150", "0", 0 },
    };

    for (const auto& c : cases)
    {
        // Each case restores a library of one song, so firstSong is the song under test.
        load ({}, library ("L", juce::String ("<SONG detectedCents=\"") + c.cents + "\" tuningAnalysed=\"" + c.analysed + "\"/>"));
        EXPECT_EQ (firstSong().suggestedPitch, c.expected) << c.cents << " analysed " << c.analysed;
    }
}

TEST_F (StateReadingTest, SelectionsAreLimitedToTheSongs)
{
    // The stored text may be absent (nullptr), negative, not a number, or outside 32 bits. The
    // result is always within 0 to songCount-1, or -1 for an empty library.
    struct Case { const char* stored; int songCount; int expected; };
    const Case cases[] = {
        { "-1", 3, 0 },
        { "250", 100, 99 },
        { "2", 0, -1 },
        { nullptr, 3, 0 },
        { nullptr, 0, -1 },
        { "abc", 3, 0 },
        { "-2147483648", 3, 0 },
        { "2147483648", 3, 2 },
        { "99999999999999999999", 3, 2 },
        { "-99999999999999999999", 3, 0 },
        { "4294967297", 3, 2 },  // would wrap round to 1 in 32 bits
        { " 1", 3, 1 },
    };

    for (const auto& c : cases)
    {
        // A nullptr case leaves the attribute out completely.
        const auto attribute = c.stored != nullptr ? juce::String ("selectedSongIndex=\"") + c.stored + "\"" : juce::String();
        load ({}, library ("L", songs (c.songCount), attribute));
        // Numbers outside the int range are limited and not wrapped: 2147483648 and 4294967297
        // both give the last index, 2. A leading space still reads as 1.
        EXPECT_EQ (libraryAt (0).selectedSongIndex, c.expected) << (c.stored ? c.stored : "absent") << " of " << c.songCount;
        // With one library, the processor's current song follows that library's selection.
        EXPECT_EQ (processor.currentSongIndex.load(), c.expected);
    }
}

TEST_F (StateReadingTest, TheActiveLibraryIsChosenByExactName)
{
    // Rock stores selection 1 and Jazz stores selection 2, so the current song shows which library
    // became active.
    const auto two = library ("Rock", songs (2), "selectedSongIndex=\"1\"") + library ("Jazz", songs (3), "selectedSongIndex=\"2\"");

    load ("activeLibrary=\"Jazz\"", two);
    EXPECT_EQ (processor.library.activeLibrary, 1);
    EXPECT_EQ (processor.currentSongIndex.load(), 2);

    // A name differing only in case, an empty name, a missing attribute or an unknown name all
    // fall back to the first library, Rock, and its selection 1.
    for (const auto* other : { "activeLibrary=\"jazz\"", "activeLibrary=\"\"", "", "activeLibrary=\"Blues\"" })
    {
        load (other, two);
        EXPECT_EQ (processor.library.activeLibrary, 0) << other;
        EXPECT_EQ (processor.currentSongIndex.load(), 1) << other;
    }

    // The name is matched after trimming and making it unique.
    load ("activeLibrary=\"rock 2\"", library (" Rock ", songs (1)) + library ("rock", songs (2)) + library ("Rock 2", songs (3)));
    // " Rock " trims to "Rock". "rock" clashes with it ignoring case and becomes "rock 2". "Rock
    // 2" then clashes with that and becomes "Rock 2 2". The stored active name "rock 2" matches
    // the second library, index 1.
    EXPECT_EQ (libraryAt (2).name, "Rock 2 2");
    EXPECT_EQ (processor.library.activeLibrary, 1);
}

TEST_F (StateReadingTest, CurrentSongIndexFillsAMissingSelectionOfTheActiveLibrary)
{
    // B stores no selection, so the root currentSongIndex of 2 fills it. A is not active and gets
    // 0.
    load ("activeLibrary=\"B\" currentSongIndex=\"2\"", library ("A", songs (4)) + library ("B", songs (4)));
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 0);
    EXPECT_EQ (libraryAt (1).selectedSongIndex, 2);
    EXPECT_EQ (processor.currentSongIndex.load(), 2);

    // A selection stored on the library wins over currentSongIndex.
    load ("activeLibrary=\"B\" currentSongIndex=\"9\"", library ("B", songs (4), "selectedSongIndex=\"1\""));
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 1);

    // A negative current index is limited to 0, like a stored selection.
    load ("activeLibrary=\"B\" currentSongIndex=\"-7\"", library ("B", songs (4)));
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 0);

    // An empty library selects -1 whatever currentSongIndex holds.
    load ("currentSongIndex=\"3\"", library ("B", {}));
    EXPECT_EQ (libraryAt (0).selectedSongIndex, -1);
    EXPECT_EQ (processor.currentSongIndex.load(), -1);
}

TEST_F (StateReadingTest, LibraryNamesAreTrimmedAndMadeUniqueIgnoringCase)
{
    // Names are renamed in document order. A clash gets the lowest free suffix from 2 up, compared
    // ignoring case. For example "a" finds "A" and "A 2" taken and becomes "a 3".
    struct Case { std::vector<juce::String> stored; std::vector<juce::String> expected; };
    const Case cases[] = {
        { { "Rock", " rock ", "", "Default" }, { "Rock", "rock 2", "Default", "Default 2" } },
        { { "A", "A 2", "a" }, { "A", "A 2", "a 3" } },
        { { "   ", "\t\n", "default" }, { "Default", "Default 2", "default 3" } },
    };

    for (const auto& c : cases)
    {
        juce::String children;
        for (const auto& name : c.stored)
            children << library (name, {});

        load ({}, children);
        ASSERT_EQ (processor.library.libraries.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (libraryAt (i).name, c.expected[i]);
    }

    // A LIBRARY with no name attribute is named "Default" as well.
    load ({}, "<LIBRARY/>");
    EXPECT_EQ (libraryAt (0).name, "Default");
}

TEST_F (StateReadingTest, AThousandLibrariesOfOneNameRestoreQuickly)
{
    juce::String children;
    // All 1000 names clash ignoring case. The final "Same 5" clashes with the name that library 4
    // is given.
    for (int i = 0; i < 1000; ++i)
        children << "<LIBRARY name=\"" << (i % 2 == 0 ? "Same" : "SAME") << "\"/>";
    children << "<LIBRARY name=\"Same 5\"/>";

    const auto started = std::chrono::steady_clock::now();
    // restore is called directly so that only the restore is timed. The invariants are checked on
    // their own further down.
    restore (processor, blockFromText (documentText ("activeLibrary=\"Same 999\"", children)));
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    const auto& libraries = processor.library.libraries;
    ASSERT_EQ (libraries.size(), 1001u);
    EXPECT_EQ (libraries[0].name, "Same");
    // Library i past the first gets the suffix i+1, so library 998 becomes "Same 999".
    EXPECT_EQ (libraries[1].name, "SAME 2");
    EXPECT_EQ (libraries[998].name, "Same 999");
    // Every suffix from 2 to 999 is taken: the rest keep the plain name.
    EXPECT_EQ (libraries[999].name, "SAME");
    // Library 4 already took "Same 5", so the stored "Same 5" gets its own suffix.
    EXPECT_EQ (libraries[1000].name, "Same 5 2");
    // "Same 999" is matched after the renaming, which puts it at index 998.
    EXPECT_EQ (processor.library.activeLibrary, 998);
    EXPECT_TRUE (invariantFailures (processor).empty());
    // Generous bound: only a search that restarts for every library is slow.
    EXPECT_LT (seconds, 20.0);
}

TEST_F (StateReadingTest, ALibraryKeepsItsFirstHundredSongs)
{
    load ({}, library ("Big", songs (150), "selectedSongIndex=\"120\""));

    const auto& big = libraryAt (0);
    // Only the first 100 SONG elements are kept, in document order.
    ASSERT_EQ (big.songs.size(), 100u);
    EXPECT_EQ (big.songs.front().file.getFileName(), "song0.wav");
    EXPECT_EQ (big.songs.back().file.getFileName(), "song99.wav");
    // The stored selection of 120 is limited to the last kept song, 99.
    EXPECT_EQ (big.selectedSongIndex, 99);

    // Other children between the songs do not count towards the limit.
    load ({}, library ("Mixed", "<NOTE/>" + songs (100) + "<NOTE/>" + songs (1)));
    // The NOTE elements are skipped without counting, so the one song after the first hundred is
    // dropped.
    EXPECT_EQ (libraryAt (0).songs.size(), 100u);
}

TEST_F (StateReadingTest, TheLegacyLayoutRestoresIntoOneDefaultLibrary)
{
    // SONG elements directly under the root, with no LIBRARY, go into one library named "Default".
    // The root currentSongIndex becomes its selection.
    load ("currentSongIndex=\"2\"", songs (3));
    ASSERT_EQ (processor.library.libraries.size(), 1u);
    EXPECT_EQ (libraryAt (0).name, "Default");
    EXPECT_EQ (libraryAt (0).songs.size(), 3u);
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 2);
    EXPECT_EQ (processor.currentSongIndex.load(), 2);

    load ({}, songs (3));
    // With no currentSongIndex, a library that has songs selects 0.
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 0);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);

    load ("currentSongIndex=\"7\"", songs (150));
    // The 100-song limit applies to the legacy layout as well.
    EXPECT_EQ (libraryAt (0).songs.size(), 100u);
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 7);

    load ({}, {});
    // An empty document still gives one empty "Default" library, with no current song.
    ASSERT_EQ (processor.library.libraries.size(), 1u);
    EXPECT_EQ (libraryAt (0).name, "Default");
    EXPECT_TRUE (libraryAt (0).songs.empty());
    EXPECT_EQ (processor.currentSongIndex.load(), -1);

    // Root songs are ignored once a LIBRARY child exists.
    load ({}, songs (3) + library ("Only", {}));
    // Once any LIBRARY element is present, the root SONG elements are not read.
    ASSERT_EQ (processor.library.libraries.size(), 1u);
    EXPECT_EQ (libraryAt (0).name, "Only");
    EXPECT_TRUE (libraryAt (0).songs.empty());
}

TEST_F (StateReadingTest, TheLoopIsLimitedToTheSelectedSong)
{
    // Each loop is checked against one 60-second song. The loop stays on only when, after
    // limiting, the end is after the start.
    struct Case { const char* attributes; double start; double end; bool enabled; };
    const Case cases[] = {
        { "loopEnabled=\"1\" loopStartSeconds=\"12\" loopEndSeconds=\"8\"", 12, 12, false },
        { "loopEnabled=\"1\" loopStartSeconds=\"12\"", 12, 60, true },
        { "loopEnabled=\"1\" loopStartSeconds=\"-5\" loopEndSeconds=\"30\"", 0, 30, true },
        { "loopEnabled=\"1\" loopStartSeconds=\"70\" loopEndSeconds=\"80\"", 60, 60, false },
        { "loopEnabled=\"0\" loopStartSeconds=\"1\" loopEndSeconds=\"2\"", 1, 2, false },
        { "loopEnabled=\"yes\" loopStartSeconds=\"1\" loopEndSeconds=\"1e300\"", 1, 60, true },
        { "", 0, 60, false },
    };

    for (const auto& c : cases)
    {
        load (c.attributes, library ("L", songs (1)));
        EXPECT_EQ (processor.loopStartSeconds.load(), c.start) << c.attributes;
        EXPECT_EQ (processor.loopEndSeconds.load(), c.end) << c.attributes;
        EXPECT_EQ (processor.loopEnabled.load(), c.enabled) << c.attributes;
    }

    // With no selected song, both ends are 0 and the loop is off.
    load ("loopEnabled=\"1\" loopStartSeconds=\"3\" loopEndSeconds=\"9\"", library ("Empty", {}));
    EXPECT_EQ (processor.loopStartSeconds.load(), 0.0);
    EXPECT_EQ (processor.loopEndSeconds.load(), 0.0);
    EXPECT_FALSE (processor.loopEnabled.load());
}

TEST_F (StateReadingTest, TheTunerSettingsAreRestoredWithinLimits)
{
    struct Case { const char* attributes; float referenceA; bool trayOpen; };
    // The reference is limited to 430 through 450. A value that is not finite as a float gives
    // 440. Text that is not a number, "abc", comes out at the lower limit, 430. "true" opens the
    // tray as "1" does.
    const Case cases[] = {
        { "tunerReferenceA=\"452\" tunerTrayOpen=\"1\"", 450.0f, true },
        { "tunerReferenceA=\"425\" tunerTrayOpen=\"true\"", 430.0f, true },
        { "tunerReferenceA=\"1e40\"", 440.0f, false },
        { "tunerReferenceA=\"441.5\" tunerTrayOpen=\"0\"", 441.5f, false },
        { "tunerReferenceA=\"-inf\"", 440.0f, false },
        { "tunerReferenceA=\"abc\"", 430.0f, false },
        { "", 440.0f, false },
    };

    for (const auto& c : cases)
    {
        // The tray starts in the opposite state from the expected one, so each case shows the
        // restore setting it and not leaving it.
        processor.tunerTrayOpen = ! c.trayOpen;
        load (c.attributes, {});
        EXPECT_EQ (processor.tunerReferenceA.load(), c.referenceA) << c.attributes;
        EXPECT_EQ (processor.tunerTrayOpen.load(), c.trayOpen) << c.attributes;
    }
}

TEST_F (StateReadingTest, ParametersWithoutAValueKeepTheirsExceptThePitch)
{
    setParameterValue (processor, "pitchSemitones", 5.0f);
    setParameterValue (processor, "songVolume", -12.0f);
    setParameterValue (processor, "halfSpeed", 1.0f);

    // Only baseSpeed is given. Volume and half speed keep the values set above, but the pitch
    // returns to 0.
    load ({}, "<PARAM id=\"baseSpeed\" value=\"75\"/>");
    EXPECT_EQ (parameterValue (processor, "pitchSemitones"), 0.0f);
    EXPECT_EQ (parameterValue (processor, "songVolume"), -12.0f);
    EXPECT_EQ (parameterValue (processor, "halfSpeed"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "baseSpeed"), 75.0f);

    // Values outside a range are limited by the parameter itself.
    load ({}, "<PARAM id=\"pitchSemitones\" value=\"40\"/><PARAM id=\"songVolume\" value=\"-1e30\"/>");
    // The stored 40 and -1e30 come out at the ends of the parameters' ranges, 12 and -60.
    EXPECT_EQ (parameterValue (processor, "pitchSemitones"), 12.0f);
    EXPECT_EQ (parameterValue (processor, "songVolume"), -60.0f);

    // The selected song takes the restored parameter values.
    load ({}, "<PARAM id=\"songVolume\" value=\"-9\"/>" + library ("L", songs (2), "selectedSongIndex=\"1\""));
    // Song 1 is selected and takes -9. Song 0 stores no volume and keeps the default, -6.
    EXPECT_EQ (libraryAt (0).songs[1].volumeDb, -9.0f);
    EXPECT_EQ (libraryAt (0).songs[0].volumeDb, -6.0f);
}

TEST_F (StateReadingTest, LibraryAndSongElementsDoNotCarryParameterValues)
{
    // The writer replaces these elements, so a value taken from them would
    // be lost at the next save.
    setParameterValue (processor, "pitchSemitones", 5.0f);
    load ({}, "<PARAM id=\"baseSpeed\" value=\"80\"/>"
              "<LIBRARY name=\"L\" id=\"songVolume\" value=\"-30\"><SONG id=\"baseSpeed\" value=\"60\"/></LIBRARY>"
              "<SONG id=\"pitchSemitones\" value=\"7\"/>");

    // The id and value on LIBRARY are not read, so songVolume stays at its default, -6.
    EXPECT_EQ (parameterValue (processor, "songVolume"), -6.0f);
    EXPECT_EQ (parameterValue (processor, "baseSpeed"), 80.0f);
    // The root SONG is not read as a parameter either. With no PARAM for it, the pitch returns to
    // 0 as above.
    EXPECT_EQ (parameterValue (processor, "pitchSemitones"), 0.0f);

    // Any other child naming a parameter does carry its value, and is kept.
    load ({}, "<SETTING id=\"songVolume\" value=\"-30\"/>");
    EXPECT_EQ (parameterValue (processor, "songVolume"), -30.0f);
}

TEST_F (StateReadingTest, HugeValuesAreReadWithoutHarm)
{
    // A title of about a million characters, and numbers of 100000 digits.
    const auto longTitle = juce::String::repeatedString ("t", 1 << 20);
    const auto manyDigits = juce::String::repeatedString ("9", 100000);

    load ("currentSongIndex=\"" + manyDigits + "\" loopStartSeconds=\"" + manyDigits + "\"",
          library (juce::String::repeatedString ("n", 100000), "<SONG title=\"" + longTitle + "\" duration=\"" + manyDigits
                                                                  + "\"/><SONG pitchSemitones=\"-" + manyDigits + "\"/>",
                   "selectedSongIndex=\"-" + manyDigits + "\""));

    EXPECT_EQ (firstSong().title, longTitle);
    // A pitch with 100000 digits is limited to -12.
    EXPECT_EQ (libraryAt (0).songs.at (1).pitchSemitones, -12);
    EXPECT_EQ (libraryAt (0).name.length(), 100000);
    // A huge negative selection is limited to 0 and is not wrapped. The library's own selection
    // also wins over the huge currentSongIndex.
    EXPECT_EQ (libraryAt (0).selectedSongIndex, 0);
    EXPECT_GT (firstSong().duration, 0.0);
    // The huge loop start is limited to the selected song's duration, whatever that huge number
    // reads as.
    EXPECT_EQ (processor.loopStartSeconds.load(), firstSong().duration);
}

TEST_F (StateReadingTest, ARestoreAnnouncesTheChange)
{
    // Each restore raises libraryVersion by exactly one.
    const auto version = processor.libraryVersion.load();
    load ({}, library ("L", songs (1)));
    EXPECT_EQ (processor.libraryVersion.load(), version + 1);
}
