/*
 * Checks raw sample arrays for values that must not reach the output. Decoded audio has non-finite
 * samples silenced and the rest clipped to decodedLimit. Output is clipped to ±1, and a caller can
 * ask whether a block holds any NaN or infinity.
 */
#include "SampleSafety.h"

#include <cmath>

namespace CantrelSampleSafety
{
void sanitiseDecoded (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        // The finite test comes first because a NaN fails both limit comparisons and would
        // otherwise pass through unchanged.
        if (! std::isfinite (x))
            samples[i] = 0.0f;
        else if (x > decodedLimit)
            samples[i] = decodedLimit;
        else if (x < -decodedLimit)
            samples[i] = -decodedLimit;
    }
}

bool hasNonFinite (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            return true;

    return false;
}

void limitToFullScale (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        // Written so that a not-a-number sample, which fails both tests, ends silent.
        if (! (x >= -1.0f && x <= 1.0f))
            samples[i] = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : 0.0f);
    }
}
} // namespace CantrelSampleSafety
