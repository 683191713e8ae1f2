#include "app/StateFileReading.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct StateFileReading : ::testing::Test
{
    juce::File folder;

    void SetUp() override { folder = createUniqueTempFolder ("cantrel-state-file"); }
    void TearDown() override { folder.deleteRecursively(); }

    // Runs the reader on another thread, so that a reader that blocks fails
    // the test instead of hanging it; unblock releases a blocked reader.
    static bool readsWithoutWaiting (const juce::File& file, juce::MemoryBlock& data, std::function<void()> unblock)
    {
        auto reading = std::async (std::launch::async, [&file, &data] { return CantrelStateFile::read (file, data); });
        if (reading.wait_for (std::chrono::seconds (20)) == std::future_status::ready)
            return reading.get();

        unblock();
        reading.wait();
        ADD_FAILURE() << "reading " << file.getFullPathName() << " blocked";
        return false;
    }
};
} // namespace

TEST_F (StateFileReading, ReadsARegularFileWholeAndThroughALink)
{
    // Sized once and filled in place: appending piece by piece copies the
    // whole block each time, which is slow under AddressSanitizer.
    constexpr int count = 100000;
    juce::MemoryBlock state (count * sizeof (int));
    auto* values = static_cast<int*> (state.getData());
    for (int i = 0; i < count; ++i)
        values[i] = i;
    const auto file = folder.getChildFile ("saved.state");
    ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
    const auto link = folder.getChildFile ("link.state");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    for (const auto& path : { file, link })
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (CantrelStateFile::read (path, data));
        EXPECT_EQ (data, state);
    }

    const auto empty = folder.getChildFile ("empty.state");
    ASSERT_TRUE (empty.create().wasOk());
    juce::MemoryBlock data ("x", 1);
    EXPECT_TRUE (CantrelStateFile::read (empty, data));
    EXPECT_EQ (data.getSize(), 0u);
}

TEST_F (StateFileReading, RefusesWhatIsNotARegularFileWithoutWaitingOnIt)
{
    const auto fifo = folder.getChildFile ("state.fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = folder.getChildFile ("zero.state");
    ASSERT_EQ (::symlink ("/dev/zero", zeroLink.getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock data;
    EXPECT_FALSE (readsWithoutWaiting (fifo, data, [&fifo]
                                       {
                                           // A writer lets a blocked open return.
                                           const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                                           if (fd >= 0)
                                               ::close (fd);
                                       }));
    EXPECT_EQ (data.getSize(), 0u);

    EXPECT_FALSE (readsWithoutWaiting (zeroLink, data, [] {}));
    EXPECT_FALSE (CantrelStateFile::read (folder, data));
    EXPECT_FALSE (CantrelStateFile::read (folder.getChildFile ("missing.state"), data));
    EXPECT_FALSE (CantrelStateFile::read (juce::File(), data));
    EXPECT_EQ (data.getSize(), 0u);
}

TEST_F (StateFileReading, RefusesAFileLargerThanAStateBlockCanBeWithoutReadingIt)
{
    // Sparse: its size costs no disk, but reading it would take gigabytes.
    const auto huge = folder.getChildFile ("huge.state");
    const auto fd = ::open (huge.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, CantrelStateFile::maxStateFileBytes + 1), 0);
    ::close (fd);

    juce::MemoryBlock data;
    EXPECT_FALSE (readsWithoutWaiting (huge, data, [] {}));
    EXPECT_EQ (data.getSize(), 0u);

    // The limit is the reader's: a smaller one refuses a smaller file.
    const auto small = folder.getChildFile ("small.state");
    ASSERT_TRUE (small.replaceWithText ("0123456789"));
    EXPECT_FALSE (CantrelStateFile::read (small, data, 9));
    EXPECT_TRUE (CantrelStateFile::read (small, data, 10));
    EXPECT_EQ (data.toString(), "0123456789");
}
