/*
 * Drives one processor as a host would. It prepares the processor in the constructor and releases
 * it in the destructor. Songs go straight into the active library under libraryLock, a song is
 * loaded synchronously, and blocks are rendered one after another into a reused 2-channel buffer.
 * Before each block it can wait for the transport's read-ahead, so offline rendering stays behind
 * the background reader.
 */
#include "PlaybackHarness.h"

#include <cmath>

PlaybackHarness::PlaybackHarness (double rate, int size, int preparedBlockSize)
    : sampleRate (rate), blockSize (size), processor (std::make_unique<CantrelPlayerAudioProcessor>())
{
    // A positive preparedBlockSize prepares for a different size than the blocks actually
    // rendered.
    processor->prepareToPlay (sampleRate, preparedBlockSize > 0 ? preparedBlockSize : blockSize);
    block.setSize (2, blockSize);
}

PlaybackHarness::~PlaybackHarness()
{
    processor->releaseResources();
}

int PlaybackHarness::addSong (const juce::File& file, double durationSeconds)
{
    // A negative duration means read it from the file: 96000 samples at 48000 Hz give 2.0 s, and
    // an unreadable file gives 0.
    if (durationSeconds < 0.0)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
            durationSeconds = (double) reader->lengthInSamples / reader->sampleRate;
        else
            durationSeconds = 0.0;
    }

    CantrelLibrary::Song song;
    song.file = file;
    song.title = file.getFileNameWithoutExtension();
    song.duration = durationSeconds;
    song.volumeDb = 0.0f;

    const juce::ScopedLock sl (processor->libraryLock);
    auto& songs = processor->library.libraries[(size_t) processor->library.activeLibrary].songs;
    songs.push_back (song);
    // The index is the song's position in the active library after appending.
    return (int) songs.size() - 1;
}

bool PlaybackHarness::loadAndPlay (int index, bool play)
{
    processor->selectSong (index);
    processor->loadCurrentSource();

    {
        const juce::ScopedLock sl (processor->audioLock);
        // No reader source means the song did not load, and playback is not started.
        if (processor->readerSource == nullptr)
            return false;
        // Waits for four blocks to be buffered, at most 2 s, so the first rendered blocks are not
        // starved.
        processor->transport.waitForReadAhead (4 * blockSize, 2000);
    }

    if (play)
        processor->play();
    return true;
}

void PlaybackHarness::setParameter (const char* id, float plainValue)
{
    if (auto* parameter = processor->parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

const juce::AudioBuffer<float>& PlaybackHarness::processOne()
{
    if (waitForReadAhead)
    {
        const juce::ScopedLock sl (processor->audioLock);
        // Waits for two blocks and a little more to be buffered, at most 2 s; tests clear
        // waitForReadAhead to render without this pacing.
        processor->transport.waitForReadAhead (2 * blockSize + 16, 2000);
    }

    // Resets the block to blockSize frames while reusing its memory, then zeroes it as the input
    // for processBlock.
    block.setSize (2, blockSize, false, false, true);
    block.clear();
    processor->processBlock (block, midi);
    return block;
}

juce::AudioBuffer<float> PlaybackHarness::render (int numBlocks)
{
    juce::AudioBuffer<float> out (2, numBlocks * blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        const auto& one = processOne();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * blockSize, one, ch, 0, blockSize);
    }
    return out;
}

juce::AudioBuffer<float> PlaybackHarness::renderUntilStopped (double maxSeconds)
{
    // For example, 2 s at 48000 Hz with 512-frame blocks is 187.5, which rounds up to 188 blocks.
    const int maxBlocks = (int) std::ceil (maxSeconds * sampleRate / blockSize);
    juce::AudioBuffer<float> out (2, maxBlocks * blockSize);
    int played = 0;
    while (played < maxBlocks && processor->isPlaying())
    {
        const auto& one = processOne();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, played * blockSize, one, ch, 0, blockSize);
        ++played;
    }
    // Trimmed to the blocks actually rendered, keeping their content.
    out.setSize (2, played * blockSize, true);
    return out;
}
