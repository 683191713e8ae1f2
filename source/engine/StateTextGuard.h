#pragma once

#include <cstddef>

// The toolkit's XML parser recurses once per nesting level (and so do the
// tree conversions and destructors after it), and it expands entities that a
// document type declaration defines without limit. A state file can come from
// anywhere, so before parsing we check that its text keeps to plain XML:
// elements with quoted attributes, text, comments, processing instructions and
// CDATA, no document type declaration, nested no deeper than maxStateDepth.
// Anything else is refused; the toolkit would parse what passes the same way.
namespace CantrelStateTextGuard
{
constexpr int maxStateDepth = 256;

// The text of a state block as the toolkit's reader takes it: the bytes after
// the 8-byte header, at most as many as the length field says, up to the
// first zero byte. Blocks whose framing the toolkit refuses count as safe,
// because they are never parsed.
bool isBlockSafeToParse (const void* data, int sizeInBytes);

bool isTextSafeToParse (const char* text, size_t size);
} // namespace CantrelStateTextGuard
