#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <string>

// Prepares the text of a state block for the toolkit's XML reader. A state
// file can come from anywhere, and the reader trusts its text in ways
// that such a file can abuse:
// - it steps over a multi-byte UTF-8 character by its lead byte alone, so a
//   lead byte without its continuation bytes makes it read past the text, and
//   it decodes a stray continuation byte or an overlong form as ASCII;
// - it recurses once per nesting level (and so do the tree conversions and
//   destructors after it), so deep nesting exhausts the stack;
// - it expands entities defined in a document type declaration without limit;
// - it loops for ever on a processing instruction followed by text inside an
//   element;
// - it decodes an attribute named "base64:..." into a block of whatever size
//   the attribute's text names, so a negative size crashes and a large one
//   takes gigabytes;
// - it grows an attribute's value by one allocation of the exact new size for
//   every entity and every run of text between entities, so its time grows
//   with their number times the value's length (4 MB of "&amp;" take 20 s);
// - it looks up every attribute and every settings value by name among those
//   already read, so many of them in one element take the square of their number.
namespace CantrelStateBlockText
{
constexpr int maxNestingDepth = 256;
constexpr int maxAttributesPerElement = 4096;

// The bytes the toolkit's reader may copy while it grows attribute values
// (about each value's pieces times half its length), beyond a share that
// grows with the text. A value the system writes, a path full of escaped
// characters among them, costs at most a few hundred megabytes this way; the
// budget keeps the reader's time linear and well under a second.
constexpr juce::uint64 maxValueCopyBytes = juce::uint64 (1) << 32;
constexpr juce::uint64 valueCopyBytesPerTextByte = 16;

// Replaces with U+FFFD every byte that does not begin a whole, shortest-form
// sequence (as the toolkit decodes it). Every sequence the toolkit writes is
// such a sequence, so text it wrote passes unchanged.
std::string withWholeUtf8Sequences (const char* text, size_t size);

// True when the text keeps to plain XML: elements and attributes with ASCII
// names (none starting "base64:"), quoted values, text, comments, CDATA,
// processing instructions only before the root element (the header among
// them), the five named entities and character references, no document type
// declaration, nested no deeper than maxNestingDepth. The toolkit reads such
// text the same way this check does; the text must have whole sequences.
// maxRootChildren limits the elements directly inside the root (the
// settings file's values).
bool isPlainXml (const char* text, size_t size, int maxRootChildren = std::numeric_limits<int>::max());
bool isPlainXml (const std::string& text);

// True when withWholeUtf8Sequences would return the text unchanged.
bool hasWholeUtf8Sequences (const char* text, size_t size);

// The block to hand to the toolkit's reader instead of the given one: its text
// (the bytes after the header, as many as the length field says and the block
// holds, up to the first zero byte) made whole and framed again. Empty when
// the toolkit would refuse the framing or the text is not plain XML.
juce::MemoryBlock readableBlock (const void* data, int sizeInBytes);
} // namespace CantrelStateBlockText
