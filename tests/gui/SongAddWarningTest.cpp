#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/OpenAlerts.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

using Access = CantrelEditorTestAccess;

// A song file whose name is not UTF-8 (here Latin-1, as older systems wrote
// it) cannot be saved faithfully: the add flow refuses it in its one warning,
// naming it as best it can and saying why, and adds the rest.
TEST (SongAddWarning, NamesTheRefusedFilesAndWhy)
{
    const auto folder = createUniqueTempFolder ("cantrel-add-warning");
    const auto good = EditorTestSupport::writeSineWav (folder, "good", 0.3);
    const auto latin1Source = EditorTestSupport::writeSineWav (folder, "latin1", 0.3);
    const auto latin1Path = folder.getFullPathName().toStdString() + "/caf\xe9.wav";
    ASSERT_EQ (std::rename (latin1Source.getFullPathName().toRawUTF8(), latin1Path.c_str()), 0);
    const juce::File latin1 (juce::String (juce::CharPointer_UTF8 (latin1Path.c_str())));

    CantrelPlayerAudioProcessor processor;
    {
        auto editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        showOnScreen (*editor);

        Access::addChosenFiles (*editor, { latin1, good, folder.getChildFile ("gone.wav") });

        auto* alert = waitForAlert (3000);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Some files were not added");
        const auto text = alert->getDescription(); // the title, then the message
        EXPECT_TRUE (text.contains ("The library accepts up to 100 readable audio files.")) << text;
        EXPECT_TRUE (text.contains (juce::String (juce::CharPointer_UTF8 ("caf\xef\xbf\xbd.wav: its name is not UTF-8 text"))))
            << text;
        EXPECT_TRUE (text.contains ("gone.wav: not found")) << text;
        EXPECT_FALSE (text.contains ("good.wav")) << text;
        {
            const juce::ScopedLock sl (processor.libraryLock);
            const auto& songs = processor.library.libraries[0].songs;
            ASSERT_EQ (songs.size(), 1u);
            EXPECT_EQ (songs[0].file, good);
        }
        EXPECT_TRUE (pumpUntil ([&editor] { return Access::songCountLabel (*editor).getText() == "1 / 100"; }, 3000));

        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
    }
    pumpMessages (50);
    folder.deleteRecursively();
}
