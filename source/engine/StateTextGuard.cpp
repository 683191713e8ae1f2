/*
 * Checks before parsing that a state text, or the text inside a framed state block, has a plain
 * XML shape. The allowed shape is white space, comments and processing instructions, then one root
 * element, with its nested elements, quoted attributes, text, comments, CDATA and instructions
 * stepped over without building anything. Scanner moves one cursor forward over the bytes. element
 * and content call each other once per nesting level, with depth capped by maxStateDepth.
 * isBlockSafeToParse unpacks the eight-byte header of magic and length, and isTextSafeToParse cuts
 * the text at its first zero byte and runs the scan.
 */
#include "StateTextGuard.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace CantrelStateTextGuard
{
namespace
{
// The first little-endian word of a framed block; the text's length is the next four bytes.
constexpr juce::uint32 blockMagic = 0x21324356;

class Scanner
{
public:
    // pos takes its start from begin because begin is declared before it; reordering these members
    // would break that.
    Scanner (const char* text, size_t size) : begin (text), end (text + size) {}

    // Bytes after the root element's end tag are never looked at, so trailing text does not change
    // the result.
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

    // Only space, tab, line feed and carriage return count as white space here.
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameChar (char c)
    {
        // Any byte of 0x80 or above counts as a name character, so multi-byte UTF-8 names pass
        // without being decoded.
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

        // Tries every position in turn; on failure pos is moved to end, so later checks see the
        // end of the text.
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
            // An attribute must come after white space, so "<a x='1'y='2'>" fails at y.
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

            // The value is stepped over up to the next matching quote; what it contains is not
            // examined.
            const char quote[2] = { *pos++, 0 };
            if (! skipPast (quote))
                return false;
        }
    }

    // After the '>' of a start tag, up to and including the matching end tag.
    bool content()
    {
        // The root's content makes depth 1, so at most maxStateDepth levels of nesting are
        // accepted.
        if (++depth > maxStateDepth)
            return false;

        for (;;)
        {
            while (! atEnd() && *pos != '<')
                ++pos;

            // Text that ends before its element's end tag fails the check.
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

bool isTextSafeToParse (const char* text, size_t size)
{
    // The toolkit's text ends at the first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (zero - text);

    return Scanner (text, size).documentIsPlain();
}

bool isBlockSafeToParse (const void* data, int sizeInBytes)
{
    // A null block, one of eight or fewer bytes, or one without the magic returns true without
    // scanning any text; so does a non-positive length below.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blockMagic)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return true;

    // The length field counts only up to the bytes present: a header claiming 100 bytes in a
    // 50-byte block scans 42.
    return isTextSafeToParse (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
}
} // namespace CantrelStateTextGuard
