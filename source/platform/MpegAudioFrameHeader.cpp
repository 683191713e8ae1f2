/*
 * Computes an MPEG audio frame's length in bytes from its four-byte header. It checks the sync
 * bits and rejects reserved version, layer, bitrate and sample-rate codes, and also free format
 * (bitrate index 0). It then looks up the bitrate and sample rate and applies the formula for the
 * layer.
 */
#include "platform/MpegAudioFrameHeader.h"

namespace cantrel::platform
{

int mpegAudioFrameBytes (const uint8_t* data, int size)
{
    if (data == nullptr || size < 4)
        return 0;

    const uint32_t header = ((uint32_t) data[0] << 24) | ((uint32_t) data[1] << 16) | ((uint32_t) data[2] << 8) | data[3];

    if ((header & 0xffe00000u) != 0xffe00000u)
        return 0; // no frame sync

    const auto version = (int) ((header >> 19) & 3); // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const auto layerBits = (int) ((header >> 17) & 3);
    const auto bitrateIndex = (int) ((header >> 12) & 15);
    const auto rateIndex = (int) ((header >> 10) & 3);
    const auto padding = (int) ((header >> 9) & 1);

    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;

    const auto layer = 4 - layerBits;
    const bool mpeg1 = version == 3;

    static constexpr int kbps[5][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 layer 1
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 layer 2
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 layer 3
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 and 2.5 layer 1
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 and 2.5 layers 2 and 3
    };
    static constexpr int baseRates[3] = { 44100, 48000, 32000 };

    const auto table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const auto bitrate = kbps[table][bitrateIndex];
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, so rate index 0 gives 44100, 22050
    // or 11025 Hz.
    const auto sampleRate = baseRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));

    // Layer 1 counts four-byte slots, so padding adds four bytes. For example, 32 kbps at 44100 Hz
    // gives (12000*32/44100 + 0)*4 = 8*4 = 32 bytes.
    if (layer == 1)
        return (12000 * bitrate / sampleRate + padding) * 4;

    // Integer division truncates the result. For example, MPEG-1 layer 3 at 128 kbps and 44100 Hz
    // gives 144000*128/44100 = 417 bytes, or 418 with padding.
    if (layer == 2 || mpeg1)
        return 144000 * bitrate / sampleRate + padding;

    return 72000 * bitrate / sampleRate + padding; // layer 3 of MPEG-2 and 2.5: half the samples per frame
}

} // namespace cantrel::platform
