#include "engine/AudioFileOpening.h"
#include "engine/PluginProcessor.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

// A song path that names a FIFO (a hostile or stale state file can hold one)
// must not block the message thread: nothing opens it, so nothing waits for a writer.
TEST (AudioFileOpening, FifoIsRefusedWithoutBlocking)
{
    const auto folder = createUniqueTempFolder ("cantrel-fifo");
    ASSERT_TRUE (folder.isDirectory());
    const auto fifo = folder.getChildFile ("song.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (fifo.existsAsFile()) << "the toolkit counts a FIFO as a file";

    EXPECT_FALSE (isRegularFile (fifo));
    EXPECT_FALSE (isRegularFile (folder));
    EXPECT_FALSE (isRegularFile (juce::File()));
    EXPECT_FALSE (isRegularFile (folder.getChildFile ("missing.wav")));

    CantrelPlayerAudioProcessor processor;
    {
        const juce::ScopedLock sl (processor.libraryLock);
        CantrelLibrary::Song song;
        song.file = fifo;
        processor.library.libraries[0].songs.push_back (song);
        processor.library.libraries[0].selectedSongIndex = 0;
        processor.currentSongIndex = 0;
    }
    processor.playWhenLoaded = true;

    auto load = std::async (std::launch::async, [&] { processor.loadCurrentSource(); });
    const bool returned = load.wait_for (std::chrono::seconds (5)) == std::future_status::ready;

    if (! returned)
    {
        // Unblock the stuck open so the test can end.
        juce::FileOutputStream unblock (fifo);
        load.wait();
    }

    EXPECT_TRUE (returned) << "loading a FIFO blocked";
    EXPECT_EQ (processor.readerSource, nullptr);
    EXPECT_FALSE (processor.playWhenLoaded.load());

    const auto result = CantrelPlayerAudioProcessor::analyseFileTuning (fifo);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "The selected file could not be analysed.");

    folder.deleteRecursively();
}
