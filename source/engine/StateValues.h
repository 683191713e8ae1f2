#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// Readers for values of a saved state tree. A state file can come from
// anywhere, so each reader turns what it finds into a usable value.
namespace CantrelStateValues
{
// Reads an int the way the toolkit's text-to-int does (leading white space,
// an optional minus sign, decimal digits), but saturates at the limits of int
// instead of wrapping round, so a huge index cannot turn into a small one.
inline int toInt (const juce::var& value)
{
    if (! value.isString())
        return (int) value;

    const auto string = value.toString();
    auto text = string.getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';

    if (negative)
        ++text;

    const auto limit = negative ? -(juce::int64) std::numeric_limits<int>::min()
                                : (juce::int64) std::numeric_limits<int>::max();
    juce::int64 magnitude = 0;

    for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
        magnitude = juce::jmin (limit, magnitude * 10 + (c - '0'));

    return (int) (negative ? -magnitude : magnitude);
}

inline int intOr (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    return value != nullptr ? toInt (*value) : fallback;
}

// A number that is not finite counts as absent: NaN slips through every
// range limit and would reach the audio thread.
inline double finiteDoubleOr (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;

    const auto number = (double) *value;
    return std::isfinite (number) ? number : fallback;
}

// As above, but the number must also be finite once narrowed to a float.
inline float finiteFloatOr (const juce::ValueTree& tree, const juce::Identifier& name, float fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;

    const auto number = (float) (double) *value;
    return std::isfinite (number) ? number : fallback;
}

// The toolkit's text-to-bool ("true", "yes" or a non-zero int), with the int
// read as above.
inline bool toBool (const juce::var& value)
{
    if (! value.isString())
        return (bool) value;

    const auto text = value.toString().trim();
    return toInt (value) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
}

inline bool boolOr (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    return value != nullptr ? toBool (*value) : fallback;
}
} // namespace CantrelStateValues
