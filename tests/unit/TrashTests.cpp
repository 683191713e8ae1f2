/*
 * Checks moving single files to the Trash inside an isolated home. A successful move leaves an
 * info record holding a deletion date and places the file under "files" with the record's name.
 * Empty paths, missing files and folders are refused with a message and left in place, symbolic
 * links are moved as links without touching their targets, and an info folder blocked by a plain
 * file makes the move fail with the file kept.
 */
#include "platform/Trash.h"
#include "support/TrashTestHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct TrashMove : ::testing::Test
{
    juce::File scratch;

    void SetUp() override
    {
        // Every test stops unless the home is isolated, so no move can reach a real Trash.
        ASSERT_TRUE (TrashTestHome::isIsolated());
        scratch = TrashTestHome::scratchFolder();
    }
};
} // namespace

TEST_F (TrashMove, FileGoesToTheTrashWithARecordOfWhereItCameFrom)
{
    auto file = TrashTestHome::writeFile (scratch.getChildFile ("copy one.wav"), "managed audio");

    const auto result = CantrelTrash::moveFileToTrash (file);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (file.exists());

    const auto record = TrashTestHome::infoRecordFor (file);
    ASSERT_TRUE (record.existsAsFile());
    EXPECT_TRUE (record.loadFileAsString().contains ("DeletionDate="));

    // The moved file sits under the record's name, with its content.
    const auto trashed = TrashTestHome::trashFolder().getChildFile ("files").getChildFile (record.getFileNameWithoutExtension());
    EXPECT_EQ (trashed.loadFileAsString(), "managed audio");
}

TEST_F (TrashMove, RefusesWhatIsNotAFileAndLeavesItInPlace)
{
    auto folder = scratch.getChildFile ("a folder");
    folder.createDirectory();
    TrashTestHome::writeFile (folder.getChildFile ("inside.wav"));

    // Each case must fail with a non-empty message; the folder's contents are checked once after
    // all three.
    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "empty path", juce::File() },
        { "missing file", scratch.getChildFile ("missing.wav") },
        { "folder", folder },
    };

    for (const auto& c : cases)
    {
        const auto result = CantrelTrash::moveFileToTrash (c.file);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_FALSE (result.getErrorMessage().isEmpty()) << c.what;
    }

    EXPECT_TRUE (folder.getChildFile ("inside.wav").existsAsFile());
    EXPECT_FALSE (TrashTestHome::infoRecordFor (folder).exists());
}

TEST_F (TrashMove, SymbolicLinkIsMovedItselfAndItsTargetIsUntouched)
{
    auto target = TrashTestHome::writeFile (scratch.getChildFile ("original.wav"), "the user's own audio");
    auto link = scratch.getChildFile ("link.wav");
    // POSIX symlink returns 0 on success; the link points at the file by its full path.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto result = CantrelTrash::moveFileToTrash (link);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The link is gone from its place, while the target keeps its content and gets no record.
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "the user's own audio");
    EXPECT_TRUE (TrashTestHome::infoRecordFor (link).existsAsFile());
    EXPECT_FALSE (TrashTestHome::infoRecordFor (target).exists());
}

TEST_F (TrashMove, LinkToAFolderIsNeverFollowed)
{
    auto folder = scratch.getChildFile ("songs");
    TrashTestHome::writeFile (folder.getChildFile ("a.wav"));
    auto link = scratch.getChildFile ("songs-link");
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // The result is not checked; the test only requires that the folder behind the link stays
    // untouched.
    CantrelTrash::moveFileToTrash (link);

    EXPECT_TRUE (folder.getChildFile ("a.wav").existsAsFile());
    EXPECT_FALSE (TrashTestHome::infoRecordFor (folder).exists());
}

TEST_F (TrashMove, AnUnusableTrashIsReportedAndTheFileStays)
{
    // Creates the Trash's folders, then blocks its record folder with a file.
    TrashTestHome::writeFile (scratch.getChildFile ("warm-up.wav"));
    ASSERT_TRUE (CantrelTrash::moveFileToTrash (scratch.getChildFile ("warm-up.wav")).wasOk());

    auto info = TrashTestHome::trashFolder().getChildFile ("info");
    auto saved = TrashTestHome::trashFolder().getChildFile ("info-saved");
    // The real info folder is set aside and replaced with a plain file of the same name.
    ASSERT_TRUE (info.moveFileTo (saved));
    TrashTestHome::writeFile (info, "not a folder");

    auto file = TrashTestHome::writeFile (scratch.getChildFile ("stays.wav"));
    const auto result = CantrelTrash::moveFileToTrash (file);

    // The Trash is put back before the expectations, so a failure here leaves it usable for later
    // tests.
    info.deleteFile();
    saved.moveFileTo (info);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (file.existsAsFile());
}
