// What a save writes, and that a save read back gives the same state and,
// saved again, the same bytes.
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace StateTestSupport;

namespace
{
// Returns null when the saved text does not parse as XML.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (textOf (block));
}

// The state blocks that seed the state fuzzer. Setting CANTREL_WRITE_STATE_SEEDS
// to a folder makes the round-trip test write them there.
void writeSeed (const juce::String& name, const juce::MemoryBlock& block)
{
    // When the variable is unset or empty, nothing is written.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("CANTREL_WRITE_STATE_SEEDS", {});
    if (folder.isNotEmpty())
        juce::File (folder).getChildFile (name).replaceWithData (block.getData(), block.getSize());
}
} // namespace

TEST (StateWriting, TheBlockIsFramedAsTheToolkitFramesIt)
{
    CantrelPlayerAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // At least 9 bytes of framing: a four-byte marker, a four-byte length and one trailing zero
    // byte.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field is little-endian and leaves out those 9 bytes. A 109-byte block, for
    // example, stores 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // The XML text starts right after the 8 header bytes.
    EXPECT_TRUE (textOf (block).startsWith ("<?xml"));
}

TEST (StateWriting, ItWritesEveryValueUnderItsKey)
{
    CantrelPlayerAudioProcessor processor;
    fillWithExampleState (processor);
    const auto xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // Booleans are written as "1", and numbers in their short form, such as "12.5" and "20.125".
    EXPECT_EQ (xml->getStringAttribute ("loopEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("loopStartSeconds"), "12.5");
    EXPECT_EQ (xml->getStringAttribute ("loopEndSeconds"), "20.125");
    EXPECT_EQ (xml->getStringAttribute ("tunerTrayOpen"), "1");
    EXPECT_EQ (xml->getStringAttribute ("tunerReferenceA"), "442.5");
    EXPECT_EQ (xml->getStringAttribute ("activeLibrary"), "Scales");
    EXPECT_EQ (xml->getStringAttribute ("currentSongIndex"), "1");

    int params = 0;
    // There is one PARAM child per parameter, five in all. The check compares baseSpeed's number
    // and not its text.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (param->getStringAttribute ("id") == "baseSpeed")
            EXPECT_EQ (param->getDoubleAttribute ("value"), 85.25);
    }
    EXPECT_EQ (params, 5);

    auto* scales = xml->getChildByAttribute ("name", "Scales");
    ASSERT_NE (scales, nullptr);
    EXPECT_EQ (scales->getStringAttribute ("selectedSongIndex"), "1");
    // The second song of the Scales library.
    auto* etude = scales->getChildElement (1);
    ASSERT_NE (etude, nullptr);

    // getAttributeName is compared by index, so the order in which a song's attributes are written
    // is part of what this test fixes.
    const juce::StringArray expected { "path", "title", "duration", "volumeDb", "baseSpeed", "pitchSemitones", "halfSpeed",
                                       "managedCopy", "tuningAnalysed", "detectedCents", "tunedSpeed", "suggestedPitch", "confidence" };
    ASSERT_EQ (etude->getNumAttributes(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (etude->getAttributeName (i), expected[i]);

    // A path containing & and < reads back unchanged, which means the writer escapes it.
    EXPECT_EQ (etude->getStringAttribute ("path"), "/home/player/Music/Etude & <Friends>.aiff");
    EXPECT_EQ (etude->getStringAttribute ("halfSpeed"), "1");
    EXPECT_EQ (etude->getStringAttribute ("managedCopy"), "1");
    EXPECT_EQ (etude->getStringAttribute ("pitchSemitones"), "-2");
    EXPECT_EQ (etude->getStringAttribute ("confidence"), "High");
}

TEST (StateWriting, ItStoresTheParametersIntoTheSelectedSongFirst)
{
    CantrelPlayerAudioProcessor processor;
    fillWithExampleState (processor);
    setParameterValue (processor, "songVolume", -21.5f);
    setParameterValue (processor, "pitchSemitones", 7.0f);

    const auto xml = xmlOf (stateOf (processor));
    auto* etude = xml->getChildByAttribute ("name", "Scales")->getChildElement (1);
    // A save first copies the parameters into the selected song, the second song of Scales. It
    // does this both in the written XML and in memory, as the next check shows.
    EXPECT_EQ (etude->getDoubleAttribute ("volumeDb"), -21.5);
    EXPECT_EQ (etude->getIntAttribute ("pitchSemitones"), 7);
    EXPECT_EQ (processor.library.libraries[1].songs[1].volumeDb, -21.5f);
    // The other song of the library keeps its own settings.
    EXPECT_EQ (processor.library.libraries[1].songs[0].volumeDb, -6.0f);
}

TEST (StateWriting, SavingFixesAMissingSelectionAndTheCurrentSong)
{
    CantrelPlayerAudioProcessor processor;
    {
        // The library is changed under libraryLock. The three default-constructed songs are left
        // with no selection and no current song.
        const juce::ScopedLock sl (processor.libraryLock);
        auto& active = processor.library.libraries[0];
        active.songs.resize (3);
        active.selectedSongIndex = -1;
        processor.currentSongIndex = -1;
    }

    const auto xml = xmlOf (stateOf (processor));
    // The save picks index 0 for both and also writes it back into the processor.
    EXPECT_EQ (xml->getStringAttribute ("currentSongIndex"), "0");
    EXPECT_EQ (xml->getChildByName ("LIBRARY")->getStringAttribute ("selectedSongIndex"), "0");
    EXPECT_EQ (processor.library.libraries[0].selectedSongIndex, 0);
    EXPECT_EQ (processor.currentSongIndex.load(), 0);
    EXPECT_TRUE (invariantFailures (processor).empty());

    // An index beyond the songs is limited the same way.
    processor.currentSongIndex = 9;
    // A current index of 9 with three songs comes out as 2, both in the file and in memory.
    EXPECT_EQ (xmlOf (stateOf (processor))->getStringAttribute ("currentSongIndex"), "2");
    EXPECT_EQ (processor.currentSongIndex.load(), 2);
}

TEST (StateWriting, OtherLibrariesAreWrittenAsTheyAre)
{
    CantrelPlayerAudioProcessor processor;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        processor.library.libraries.resize (2);
        // The second library is not active and keeps a selection of -1 although it has two songs.
        processor.library.libraries[1].name = "Inactive";
        processor.library.libraries[1].songs.resize (2);
        processor.library.libraries[1].selectedSongIndex = -1;
    }

    const auto xml = xmlOf (stateOf (processor));
    // An inactive library's selection is written unchanged, even -1.
    EXPECT_EQ (xml->getChildByAttribute ("name", "Inactive")->getStringAttribute ("selectedSongIndex"), "-1");
    // The active first library has no songs, so the current song stays -1.
    EXPECT_EQ (xml->getStringAttribute ("currentSongIndex"), "-1");
}

TEST (StateWriting, UnknownChildrenAndAttributesSurviveEverySave)
{
    CantrelPlayerAudioProcessor processor;
    // The restored document has an unknown root attribute, an unknown song attribute, a root SONG
    // and an unknown MARKERS element.
    restore (processor, blockFromText (documentText ("futureSetting=\"42\" loopEnabled=\"1\"",
                                                     "<LIBRARY name=\"Old\"><SONG path=\"/x.wav\" rating=\"5\"/></LIBRARY>"
                                                     "<SONG path=\"/legacy.wav\"/><MARKERS><MARK at=\"3.5\"/></MARKERS>")));

    // The second pass saves state that was set from the first save, so the unknown data must
    // survive repeated rounds.
    for (int save = 0; save < 2; ++save)
    {
        const auto block = stateOf (processor);
        const auto xml = xmlOf (block);
        EXPECT_EQ (xml->getStringAttribute ("futureSetting"), "42");
        ASSERT_NE (xml->getChildByName ("MARKERS"), nullptr);
        EXPECT_EQ (xml->getChildByName ("MARKERS")->getChildByName ("MARK")->getStringAttribute ("at"), "3.5");
        // Root songs and the old library element are replaced by the current libraries.
        EXPECT_EQ (xml->getNumChildElements(), 5 + 1 + 1);
        EXPECT_EQ (xml->getChildByName ("SONG"), nullptr);
        // Unknown attributes on a song are not kept, because songs are written again from the
        // library.
        EXPECT_FALSE (xml->getChildByName ("LIBRARY")->getChildByName ("SONG")->hasAttribute ("rating"));

        // The saved block must also restore into a fresh processor.
        CantrelPlayerAudioProcessor next;
        restore (next, block);
        // setStateInformation on the same processor makes the next pass save from what was just
        // read back.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}

TEST (StateWriting, ASavedStateReadsBackTheSameAndSavesTheSameBytes)
{
    // seedName names the file that writeSeed writes. prepare puts a processor into the state to
    // save.
    struct Case { const char* seedName; std::function<void (CantrelPlayerAudioProcessor&)> prepare; };
    const Case cases[] = {
        { "fresh.state", [] (CantrelPlayerAudioProcessor&) {} },
        { "two-libraries.state", [] (CantrelPlayerAudioProcessor& p) { fillWithExampleState (p); } },
        { "legacy-layout.state", [] (CantrelPlayerAudioProcessor& p) {
              restore (p, blockFromText (documentText ("currentSongIndex=\"1\" loopEnabled=\"1\" loopEndSeconds=\"4\"",
                                                       "<SONG path=\"/a.wav\" duration=\"5\"/><SONG path=\"/b.ogg\" duration=\"7.25\" "
                                                       "tuningAnalysed=\"1\" detectedCents=\"-150\"/>")));
          } },
        { "odd-names.state", [] (CantrelPlayerAudioProcessor& p) {
              // Names that trim and clash, a selection of 9 in a library with one song, an escaped
              // title, a path with non-ASCII bytes, and an unknown attribute and element.
              restore (p, blockFromText (documentText ("activeLibrary=\"rock 2\" tunerReferenceA=\"431.25\" extra=\"kept\"",
                                                       "<LIBRARY name=\" Rock \"/><LIBRARY name=\"rock\" selectedSongIndex=\"9\">"
                                                       "<SONG path=\"/m/\xc3\xa9t\xc3\xa9.flac\" title=\"&quot;Quote&quot; &amp; &lt;tag&gt;\" "
                                                       "duration=\"0.1\" volumeDb=\"-0.30000001\"/></LIBRARY><NOTE text=\"x\"/>")));
          } },
    };

    for (const auto& c : cases)
    {
        CantrelPlayerAudioProcessor original;
        c.prepare (original);
        const auto first = stateOf (original);
        writeSeed (c.seedName, first);

        CantrelPlayerAudioProcessor restored;
        restore (restored, first);
        // describe gives a comparable text of a processor's state, so any value lost or changed on
        // reading shows up as a difference.
        EXPECT_EQ (describe (restored), describe (original)) << c.seedName;
        EXPECT_TRUE (invariantFailures (restored).empty()) << c.seedName;

        const auto second = stateOf (restored);
        // A second save must match the first byte for byte. On failure both texts are printed.
        EXPECT_EQ (second, first) << c.seedName << "\n" << textOf (first) << "\n" << textOf (second);
    }
}

TEST (StateWriting, RepeatedAttributesAreReadAndSavedAsTheirFirstValue)
{
    CantrelPlayerAudioProcessor processor;
    // Each repeated attribute is read as its first value. B's name is read as "B", not "C", and so
    // is matched by activeLibrary="B".
    restore (processor, blockFromText (documentText ("loopStartSeconds=\"1\" loopEndSeconds=\"2\" loopStartSeconds=\"12.5\" "
                                                     "activeLibrary=\"B\" activeLibrary=\"A\"",
                                                     "<PARAM id=\"songVolume\" value=\"-10\" value=\"-20\"/>"
                                                     "<LIBRARY name=\"A\"/><LIBRARY name=\"B\" name=\"C\"><SONG duration=\"30\"/></LIBRARY>"
                                                     "<NOTE a=\"1\" a=\"2\"/>")));

    // Library B is second in the document, so index 1 is active.
    EXPECT_EQ (processor.library.activeLibrary, 1);
    EXPECT_EQ (processor.loopStartSeconds.load(), 1.0);
    EXPECT_EQ (parameterValue (processor, "songVolume"), -10.0f);

    const auto first = stateOf (processor);
    const auto xml = xmlOf (first);
    // The first loop start, 1, is written back as "1.0".
    EXPECT_EQ (xml->getStringAttribute ("loopStartSeconds"), "1.0");
    // An unknown element keeps only the first of a repeated attribute when saved.
    EXPECT_EQ (xml->getChildByName ("NOTE")->getStringAttribute ("a"), "1");

    CantrelPlayerAudioProcessor restored;
    restore (restored, first);
    EXPECT_EQ (describe (restored), describe (processor));
    EXPECT_EQ (stateOf (restored), first);
}

TEST (StateWriting, ParameterValuesAreWrittenAsTheParametersHoldThem)
{
    // Text that the parameter's step or range alters, or that only reads as
    // the same number, is written as the value the parameter holds.
    CantrelPlayerAudioProcessor processor;
    // A pitch of 0.2, which the step alters, and a speed with a leading space and a small
    // fraction. An OTHER child also names a parameter, and a PARAM has no value at all.
    restore (processor, blockFromText (documentText ({}, "<PARAM id=\"pitchSemitones\" value=\"0.2\"/>"
                                                        "<PARAM id=\"baseSpeed\" value=\" 100.004\"/>"
                                                        "<OTHER id=\"songVolume\" value=\"-6.00\"/>"
                                                        "<PARAM id=\"halfSpeed\"/>")));

    const auto text = textOf (stateOf (processor));
    // Each value is written as the number the parameter holds: 0.2 as 0.0, " 100.004" as 100.0 and
    // "-6.00" as -6.0. The halfSpeed PARAM with no value is written with 0.0.
    EXPECT_TRUE (text.contains ("<PARAM id=\"pitchSemitones\" value=\"0.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"baseSpeed\" value=\"100.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<OTHER id=\"songVolume\" value=\"-6.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"halfSpeed\" value=\"0.0\"/>")) << text;
}
