#pragma once

#include <juce_core/juce_core.h>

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
//   takes gigabytes.
namespace CantrelStateBlockText
{
constexpr int maxNestingDepth = 256;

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
bool isPlainXml (const std::string& text);

// The block to hand to the toolkit's reader instead of the given one: its text
// (the bytes after the header, as many as the length field says and the block
// holds, up to the first zero byte) made whole and framed again. Empty when
// the toolkit would refuse the framing or the text is not plain XML.
juce::MemoryBlock readableBlock (const void* data, int sizeInBytes);
} // namespace CantrelStateBlockText
