#include "StateBlockText.h"

#include <cstring>

namespace CantrelStateBlockText
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356;

class Scanner
{
public:
    Scanner (const char* text, size_t size) : begin (text), end (text + size) {}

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
    int depth = 0;

    bool atEnd() const { return pos >= end; }
    bool at (char c) const { return ! atEnd() && *pos == c; }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

        for (;;)
        {
            if (atEnd())
                return false;

            if (*pos == quote)
            {
                ++pos;
                return true;
            }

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

        for (;;)
        {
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
        const auto lead = (unsigned char) text[i];

        if (lead < 0x80)
        {
            result += (char) lead;
            ++i;
            continue;
        }

        // The toolkit's decoding: one continuation byte per further leading
        // 1 bit, at most three, and the lead's remaining bits.
        const size_t continuationBytes = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        juce::uint32 value = lead & (continuationBytes == 1 ? 0x1fu : 0x0fu);
        size_t present = 0;

        while (present < continuationBytes && i + 1 + present < size
               && ((unsigned char) text[i + 1 + present] & 0xc0) == 0x80)
        {
            value = (value << 6) | ((unsigned char) text[i + 1 + present] & 0x3fu);
            ++present;
        }

        // A stray continuation byte or an overlong form would decode to a
        // character that may be ASCII, the markup among it.
        static constexpr juce::uint32 smallestValue[] = { 0, 0x80, 0x800, 0x10000 };
        const bool whole = continuationBytes > 0 && present == continuationBytes && value >= smallestValue[continuationBytes];

        if (whole)
        {
            result.append (text + i, 1 + continuationBytes);
            i += 1 + continuationBytes;
        }
        else
        {
            result.append ("\xef\xbf\xbd");
            ++i;
        }
    }

    return result;
}

bool isPlainXml (const std::string& text)
{
    return Scanner (text.data(), text.size()).documentIsPlain();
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
