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
        const auto u = (unsigned char) c;
        return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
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

            if (! hadSpace || ! name())
                return false;

            skipSpace();
            if (! at ('='))
                return false;

            ++pos;
            skipSpace();

            if (! at ('"') && ! at ('\''))
                return false;

            const char quote[2] = { *pos++, 0 };
            if (! skipPast (quote))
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
                ++pos;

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
                pos += 2;
                if (! skipPast ("?>"))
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

        // The toolkit's count of continuation bytes: one per further leading
        // 1 bit, at most three. Bytes below 0xc0 stand alone.
        const size_t continuationBytes = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;

        size_t present = 0;
        while (present < continuationBytes && i + 1 + present < size
               && ((unsigned char) text[i + 1 + present] & 0xc0) == 0x80)
            ++present;

        if (present == continuationBytes)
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
