// "Tune It" on a real window: a failing analysis shows the warning box.

#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/TestTones.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using Access = CantrelEditorTestAccess;

namespace
{
// The file holds a 0.5-second 440 Hz tone while the library entry claims 0.7 seconds; the test
// expects the analysis to fail and a warning box to appear.
TEST (TuneItOnScreen, AFailingAnalysisShowsTheWarningBox)
{
    TestTones::ScratchFolder scratch;
    const auto tooShort = scratch.file ("short.wav");
    ASSERT_TRUE (TestTones::writeAudioFile (tooShort, { TestTones::sine (440.0, 0.5, 44100.0, 32767) }, 44100.0));

    CantrelPlayerAudioProcessor processor;
    EditorTestSupport::setLibraries (processor, { { "Default", { { "Short", 0.7, tooShort } } } }, 0, 0);
    auto editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    pumpMessages (200);

    // Calls the click handler directly, without a real mouse event.
    Access::tuneItButton (*editor).onClick();

    juce::AlertWindow* box = nullptr;
    const bool shown = pumpUntil ([&]
    {
        // Scans every top-level window; if several alerts are open, the last one found is kept.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                box = alert;
        return box != nullptr;
    }, 5000);
    ASSERT_TRUE (shown);

    EXPECT_EQ (box->getName(), "Could not tune this song");
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_EQ (&box->getLookAndFeel(), &Access::lookAndFeel (*editor));
    // After the failure the button shows "Tune It" again, and the song must not be marked as
    // analysed.
    EXPECT_EQ (Access::tuneItButton (*editor).getButtonText(), "Tune It");
    {
        const juce::ScopedLock sl (processor.libraryLock);
        EXPECT_FALSE (processor.library.libraries[0].songs[0].tuningAnalysed);
    }

    // The box describes itself as its title followed by the message.
    EXPECT_EQ (box->getDescription(), "Could not tune this song. The selected file could not be analysed.");

    // The box is cancelled and pumped away before the editor it belongs to is destroyed.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (100);
    editor = nullptr;
}
} // namespace
