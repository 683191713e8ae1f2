#pragma once

// Guards against sample values no recording holds. A single not-a-number or
// infinite sample poisons every filter it passes through (the resampler, the
// stretcher, the tuning analysis' transform) for as long as that filter keeps
// history, so such values are stopped where they are read and again before
// they can reach the output. All of these are allocation-free.
namespace CantrelSampleSafety
{
// The largest magnitude a decoded sample keeps: far above any real overs of a
// floating-point recording, low enough that one sample cannot swamp a song.
constexpr float decodedLimit = 4.0f;

// Not-a-number and infinite samples become silence; finite ones are limited
// to +-decodedLimit.
void sanitiseDecoded (float* samples, int numSamples) noexcept;

// Whether any of the samples is not a number or infinite.
bool hasNonFinite (const float* samples, int numSamples) noexcept;

// Not-a-number samples become silence and the rest are limited to full scale
// (+-1), so that what reaches the device is always a playable signal.
void limitToFullScale (float* samples, int numSamples) noexcept;
} // namespace CantrelSampleSafety
