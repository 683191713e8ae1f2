// Blocks that cannot be used leave the processor exactly as it was; blocks
// that are odd but readable restore without reading outside the block.
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace StateTestSupport;

namespace
{
struct HostileBlockTest : ::testing::Test
{
    HostileBlockTest()
    {
        fillWithExampleState (processor);
        before = describe (processor);
    }

    void expectUnchanged (const juce::MemoryBlock& block, const std::string& label)
    {
        const auto version = processor.libraryVersion.load();
        restore (processor, block);
        EXPECT_EQ (describe (processor), before) << label;
        EXPECT_EQ (processor.libraryVersion.load(), version) << label;
    }

    CantrelPlayerAudioProcessor processor;
    juce::String before;
};

juce::String validDocument()
{
    return documentText (R"(loopEnabled="1" activeLibrary="Other")",
                         R"(<LIBRARY name="Other" selectedSongIndex="0"><SONG path="/tmp/a.wav" duration="10"/></LIBRARY>)");
}

// A block around raw bytes, which may hold zero bytes and invalid UTF-8.
juce::MemoryBlock rawBlock (const std::string& text)
{
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) text.size());
    block.write (text.data(), text.size());
    block.writeByte (0);
    return block.getMemoryBlock();
}

juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));
    return block;
}
} // namespace

TEST_F (HostileBlockTest, EveryTruncationOfAValidBlockChangesNothing)
{
    const auto valid = blockFromText (validDocument());

    // Below the header, inside the header and inside the text: the text then
    // lacks its closing tags and cannot be parsed.
    for (size_t size = 0; size + 1 < valid.getSize(); ++size)
    {
        juce::MemoryBlock truncated (valid.getData(), size);
        expectUnchanged (truncated, "size " + std::to_string (size));
    }

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (describe (processor), before);
}

TEST_F (HostileBlockTest, BrokenFramingChangesNothing)
{
    const auto text = validDocument();
    auto wrongMagic = blockFromText (text);
    static_cast<char*> (wrongMagic.getData())[0] = 0x57;

    struct Case { const char* label; juce::MemoryBlock block; };
    const Case cases[] = {
        { "wrong magic", wrongMagic },
        { "length field 0", withLength (blockFromText (text), 0) },
        { "negative length field", withLength (blockFromText (text), 0xffffffffu) },
        { "length field cuts the text", withLength (blockFromText (text), 20) },
        { "only the header", blockFromText ({}, 0, false) },
        { "header and zero byte", blockFromText ({}, 1, true) },
        { "text that is not XML", blockFromText ("this is not a state") },
        { "root element of another type", blockFromText ("<OTHER loopEnabled=\"1\"/>") },
        { "root element in other case", blockFromText ("<parameters loopEnabled=\"1\"/>") },
        { "unclosed root", blockFromText ("<PARAMETERS loopEnabled=\"1\">") },
        { "attribute without quotes", blockFromText ("<PARAMETERS loopEnabled=1/>") },
        { "zero byte inside the text", rawBlock (std::string ("<PARAMETERS>\0</PARAMETERS>", 26)) },
    };

    for (const auto& c : cases)
        expectUnchanged (c.block, c.label);
}

TEST_F (HostileBlockTest, DocumentTypeDeclarationsAreRefused)
{
    // A self-referring entity sends the toolkit's expansion into endless
    // recursion, and nested entities grow without bound.
    const juce::String selfReferring = "<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&xa;\">]>"
                                       "<PARAMETERS activeLibrary=\"&a;\"/>";
    juce::String laughs = "<!DOCTYPE PARAMETERS [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 30; ++i)
        laughs << "<!ENTITY l" << i << " \"&l" << (i - 1) << ";&l" << (i - 1) << ";\">";
    laughs << "]><PARAMETERS activeLibrary=\"&l29;\"/>";

    expectUnchanged (blockFromText (selfReferring), "self-referring entity");
    expectUnchanged (blockFromText (laughs), "nested entities");
    expectUnchanged (blockFromText ("<!DOCTYPE PARAMETERS><PARAMETERS/>"), "plain document type");
}

TEST_F (HostileBlockTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    for (const int depth : { 300, 200000 })
    {
        std::string text = "<PARAMETERS>";
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        text += "</PARAMETERS>";

        expectUnchanged (rawBlock (text), "depth " + std::to_string (depth));
    }

    // Hiding close tags in attribute values does not shorten the count.
    juce::String hidden = "<PARAMETERS>";
    for (int i = 0; i < 300; ++i)
        hidden << "<a b=\"</a></a>\">";
    expectUnchanged (blockFromText (hidden), "close tags inside attributes");
}

TEST_F (HostileBlockTest, ModerateNestingInUnknownChildrenIsRestoredAndKept)
{
    juce::String nested;
    for (int i = 0; i < 20; ++i)
        nested << "<NOTE level=\"" << i << "\">";
    for (int i = 0; i < 20; ++i)
        nested << "</NOTE>";

    restore (processor, blockFromText (documentText ("activeLibrary=\"Deep\"", "<LIBRARY name=\"Deep\"/>" + nested)));

    EXPECT_EQ (processor.library.libraries[0].name, "Deep");
    EXPECT_TRUE (textOf (stateOf (processor)).contains ("<NOTE level=\"19\"/>"));
}

TEST_F (HostileBlockTest, ReadableOddFramingRestoresWithinTheBlock)
{
    const auto text = validDocument();
    const auto size = (juce::uint32) text.getNumBytesAsUTF8();

    struct Case { const char* label; juce::MemoryBlock block; };
    const Case cases[] = {
        // The reader takes the smaller of the length field and the bytes present.
        { "length field larger than the block", blockFromText (text, size + 1000, true) },
        { "length field at the maximum", blockFromText (text, 0x7fffffffu, true) },
        { "no zero byte after the text", blockFromText (text, size, false) },
        { "no zero byte and a length field too large", blockFromText (text, size + 5, false) },
    };

    for (const auto& c : cases)
    {
        CantrelPlayerAudioProcessor fresh;
        restore (fresh, c.block);
        EXPECT_EQ (fresh.library.libraries[0].name, "Other") << c.label;
        EXPECT_EQ (fresh.library.libraries[0].songs.size(), 1u) << c.label;
        EXPECT_TRUE (invariantFailures (fresh).empty()) << c.label;
    }
}

TEST_F (HostileBlockTest, TextThatIsNotUtf8RestoresAndSavesStably)
{
    // Invalid sequences, a lone lead byte at the very end of the block and
    // overlong forms: none may crash, and what is read saves the same way twice.
    const char* const rawNames[] = { "\xff\xfe", "caf\xc3", "\xc0\xaf\xe0\x80\xaf", "\xf4\x90\x80\x80x", "\xed\xa0\x80" };

    for (const auto* rawName : rawNames)
    {
        const std::string name (rawName);
        auto block = rawBlock ("<PARAMETERS activeLibrary=\"x\"><LIBRARY name=\"" + name + "\"><SONG path=\"/tmp/" + name
                               + ".wav\"/></LIBRARY></PARAMETERS>");
        block.setSize (block.getSize() - 1); // no zero byte after the text

        CantrelPlayerAudioProcessor fresh;
        restore (fresh, block);
        EXPECT_TRUE (invariantFailures (fresh).empty());

        const auto first = stateOf (fresh);
        CantrelPlayerAudioProcessor again;
        restore (again, first);
        EXPECT_EQ (stateOf (again), first);
    }

    // Lead bytes without their continuation bytes where the toolkit's reader
    // steps over whole characters: it would read past the end of the text.
    for (const auto* text : { "<?\xff?>", "<PARAMETERS><?\xf0?>", "<!--\xe0-->" })
        expectUnchanged (rawBlock (text), "lead byte in a skipped part");

    // Elsewhere such a byte reads as the replacement character.
    CantrelPlayerAudioProcessor repaired;
    restore (repaired, rawBlock ("<?xml \xf4?><PARAMETERS activeLibrary=\"x\"><LIBRARY name=\"A\"/><LIBRARY name=\"\xc3x\"/></PARAMETERS>"));
    EXPECT_EQ (repaired.library.libraries.at (1).name, juce::String::fromUTF8 ("\xef\xbf\xbdx"));

    // A block ending in a lead byte, with the length field pointing past it.
    const char ending[] = { 0x56, 0x43, 0x32, 0x21, 0x10, 0, 0, 0, '<', 'P', (char) 0xc3 };
    processor.setStateInformation (ending, (int) sizeof (ending));
    EXPECT_EQ (describe (processor), before);
}

TEST_F (HostileBlockTest, MarkupHiddenFromTheNestingCheckIsRefusedOrDefused)
{
    auto repeated = [] (const std::string& fragment, int times)
    {
        std::string text = "<PARAMETERS>";
        for (int i = 0; i < times; ++i)
            text += fragment;
        return text + "</PARAMETERS>";
    };

    // The toolkit takes an unknown entity's name as markup when it starts with
    // '<', and reads a name up to the next ';' across quotes.
    expectUnchanged (rawBlock (repeated ("<a>&</a>;", 200000)), "close tags inside unknown entities");
    expectUnchanged (rawBlock (repeated ("<a>&<a>;</a>", 3)), "element inside an unknown entity");
    expectUnchanged (rawBlock ("<PARAMETERS x=\"&foo\" y=\";\"/>"), "entity name across quotes");
    expectUnchanged (rawBlock ("<PARAMETERS x=\"&#1234567890123;\"/>"), "character reference too long");
    // The toolkit's reader would loop for ever on these.
    expectUnchanged (rawBlock ("<PARAMETERS><?x?>a</PARAMETERS>"), "instruction before text");
    expectUnchanged (rawBlock ("<PARAMETERS><LIBRARY name=\"A\"> <?y?> b</LIBRARY></PARAMETERS>"), "instruction inside a child");
    // The toolkit would allocate the size these name.
    expectUnchanged (rawBlock ("<PARAMETERS base64:x=\"-37.AAAA\"/>"), "negative binary attribute");
    expectUnchanged (rawBlock ("<PARAMETERS><NOTE base64:x=\"2000000000.\"/></PARAMETERS>"), "huge binary attribute");
    // Names outside ASCII depend on the locale in the toolkit.
    expectUnchanged (rawBlock ("<PARAMETERS \xc3\xa9=\"<a>\"/>"), "attribute name outside ASCII");

    // Stray continuation bytes and overlong forms would decode as '<' and '>':
    // they become replacement characters, plain text.
    for (const auto* fragment : { "\xbc" "a\xbe", "\xc0\xbc" "a\xc0\xbe" })
    {
        CantrelPlayerAudioProcessor fresh;
        restore (fresh, rawBlock (repeated (fragment, 100000)));
        EXPECT_TRUE (invariantFailures (fresh).empty());
        EXPECT_EQ (fresh.library.libraries.size(), 1u);
    }

    // The named entities and references that the writer uses stay readable.
    CantrelPlayerAudioProcessor fresh;
    restore (fresh, rawBlock ("<PARAMETERS><LIBRARY name=\"&AMP;&lt;&#65;&#x42;&quot;&apos;&gt;\"/>&amp;text&#10;</PARAMETERS>"));
    EXPECT_EQ (fresh.library.libraries.at (0).name, "&<AB\"'>");
}
