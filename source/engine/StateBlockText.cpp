#include "StateBlockText.h"

#include <cstring>

namespace CantrelStateBlockText
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356;

// The length of the whole, shortest-form sequence at text (1 for ASCII), or 0
// when its first byte begins none.
size_t wholeSequenceLength (const char* text, size_t size)
{
    const auto lead = (unsigned char) text[0];
    if (lead < 0x80)
        return 1;

    // The toolkit's decoding: one continuation byte per further leading
    // 1 bit, at most three, and the lead's remaining bits.
    const size_t continuationBytes = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    juce::uint32 value = lead & (continuationBytes == 1 ? 0x1fu : 0x0fu);
    size_t present = 0;

    while (present < continuationBytes && 1 + present < size && ((unsigned char) text[1 + present] & 0xc0) == 0x80)
    {
        value = (value << 6) | ((unsigned char) text[1 + present] & 0x3fu);
        ++present;
    }

    // A stray continuation byte or an overlong form would decode to a
    // character that may be ASCII, the markup among it.
    static constexpr juce::uint32 smallestValue[] = { 0, 0x80, 0x800, 0x10000 };
    const bool whole = continuationBytes > 0 && present == continuationBytes && value >= smallestValue[continuationBytes];
    return whole ? 1 + continuationBytes : 0;
}

class Scanner
{
public:
    Scanner (const char* text, size_t size, int maxChildrenOfRoot)
        : begin (text), end (text + size), maxRootChildren (maxChildrenOfRoot),
          maxCopyBytes (maxValueCopyBytes + valueCopyBytesPerTextByte * (juce::uint64) size)
    {
    }

    bool documentIsPlain()
    {
        if (! skipMisc())
            return false;

        if (! at ('<') || ! element())
            return false;

        // The toolkit stops reading after the root element.
        return true;
    }

private:
    const char* begin;
    const char* pos = begin;
    const char* end;
    const int maxRootChildren;
    const juce::uint64 maxCopyBytes;
    int depth = 0;
    int rootChildren = 0;
    juce::uint64 copyBytes = 0;

    bool atEnd() const { return pos >= end; }
    bool at (char c) const { return ! atEnd() && *pos == c; }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
    }

    // As the toolkit's reader takes it (in the C locale it keeps): tab, line
    // feed, vertical tab, form feed, carriage return and space.
    static bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    static bool isNameChar (char c)
    {
        // Only ASCII: whether the toolkit takes other characters as part of a
        // name depends on the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipSpace()
    {
        while (! atEnd() && isSpace (*pos))
            ++pos;
    }

    bool skipPast (const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (; (size_t) (end - pos) >= length; ++pos)
        {
            if (std::memcmp (pos, terminator, length) == 0)
            {
                pos += length;
                return true;
            }
        }

        pos = end;
        return false;
    }

    // White space, comments and processing instructions (the header among them).
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                pos += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool caseInsensitiveSkip (const char* literal)
    {
        const auto length = std::strlen (literal);
        if ((size_t) (end - pos) < length)
            return false;

        for (size_t i = 0; i < length; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) pos[i]) != (juce::juce_wchar) literal[i])
                return false;

        pos += length;
        return true;
    }

    bool digits (bool hex, int maxCount)
    {
        int count = 0;
        while (! atEnd() && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *pos) >= 0
                                 : (*pos >= '0' && *pos <= '9')))
        {
            ++pos;
            if (++count > maxCount)
                return false;
        }

        return count > 0;
    }

    // At '&'. Only the five named entities and character references: the
    // toolkit reads any other name up to the next ';', across quotes and tags.
    bool entity()
    {
        ++pos;

        for (const auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (caseInsensitiveSkip (named))
                return true;

        if (! at ('#'))
            return false;

        ++pos;
        const bool hex = at ('x') || at ('X');
        if (hex)
            ++pos;

        if (! digits (hex, hex ? 8 : 12) || ! at (';'))
            return false;

        ++pos;
        return true;
    }

    bool quotedValue()
    {
        const auto quote = *pos++;
        juce::uint64 pieces = 0, decodedBytes = 0;
        bool inText = false;

        for (;;)
        {
            if (atEnd())
                return false;

            if (*pos == quote)
            {
                // The reader copies what it holds at each piece it adds.
                if (pieces > 1)
                    copyBytes += (pieces - 1) * decodedBytes / 2;

                ++pos;
                return copyBytes <= maxCopyBytes;
            }

            if (*pos == '&')
            {
                // A character reference gives up to four bytes, a named entity one.
                decodedBytes += pos + 1 < end && pos[1] == '#' ? 4 : 1;

                if (! entity())
                    return false;

                ++pieces;
                inText = false;
            }
            else
            {
                pieces += inText ? 0 : 1;
                inText = true;
                ++decodedBytes;
                ++pos;
            }
        }
    }

    bool name()
    {
        const auto start = pos;
        while (! atEnd() && isNameChar (*pos))
            ++pos;
        return pos != start;
    }

    // At '<' of a start tag.
    bool element()
    {
        ++pos;

        if (! name())
            return false;

        if (depth == 1 && ++rootChildren > maxRootChildren)
            return false;

        for (int attributes = 0;; ++attributes)
        {
            if (attributes > maxAttributesPerElement)
                return false;

            const bool hadSpace = ! atEnd() && isSpace (*pos);
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (at ('>'))
            {
                ++pos;
                return content();
            }

            const auto nameStart = pos;
            if (! hadSpace || ! name())
                return false;

            // The toolkit decodes such an attribute into a block of the size
            // its text names, however large or negative.
            if (pos - nameStart >= 7 && std::memcmp (nameStart, "base64:", 7) == 0)
                return false;

            skipSpace();
            if (! at ('='))
                return false;

            ++pos;
            skipSpace();

            if (! at ('"') && ! at ('\''))
                return false;

            if (! quotedValue())
                return false;
        }
    }

    // After the '>' of a start tag, up to and including the matching end tag.
    bool content()
    {
        if (++depth > maxNestingDepth)
            return false;

        for (;;)
        {
            while (! atEnd() && *pos != '<')
            {
                if (*pos == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (atEnd())
                return false;

            if (startsWith ("</"))
            {
                pos += 2;
                if (! name())
                    return false;

                skipSpace();
                if (! at ('>'))
                    return false;

                ++pos;
                --depth;
                return true;
            }

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                pos += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // Inside an element the toolkit's reader skips an instruction
                // and then steps back before it whenever text follows, for ever.
                return false;
            }
            else if (! element())
            {
                return false;
            }
        }
    }
};
} // namespace

std::string withWholeUtf8Sequences (const char* text, size_t size)
{
    std::string result;
    result.reserve (size);

    for (size_t i = 0; i < size;)
    {
        if (const auto length = wholeSequenceLength (text + i, size - i))
        {
            result.append (text + i, length);
            i += length;
        }
        else
        {
            result.append ("\xef\xbf\xbd");
            ++i;
        }
    }

    return result;
}

bool hasWholeUtf8Sequences (const char* text, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto length = wholeSequenceLength (text + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }

    return true;
}

bool isPlainXml (const char* text, size_t size, int maxRootChildren)
{
    return Scanner (text, size, maxRootChildren).documentIsPlain();
}

bool isPlainXml (const std::string& text)
{
    return isPlainXml (text.data(), text.size());
}

juce::MemoryBlock readableBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* start = static_cast<const char*> (data) + 8;
    auto size = (size_t) juce::jmin (sizeInBytes - 8, length);

    // The toolkit's text ends at the first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (start, 0, size)))
        size = (size_t) (zero - start);

    const auto text = withWholeUtf8Sequences (start, size);
    if (text.empty() || ! isPlainXml (text))
        return {};

    juce::MemoryOutputStream block;
    block.writeInt ((int) blockMagic);
    block.writeInt ((int) text.size());
    block.write (text.data(), text.size());
    block.writeByte (0);
    return block.getMemoryBlock();
}
} // namespace CantrelStateBlockText
