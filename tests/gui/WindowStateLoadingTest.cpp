// "Load a saved state..." on the application's real window, through the
// toolkit's file chooser: what cannot be a state is refused with the menu's
// own warning, at once, and a real state still loads.

#include "app/CantrelPlayerWindow.h"
#include "app/StateFileReading.h"
#include "support/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TemporaryAlsaHome.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* found = dynamic_cast<Type*> (desktop.getComponent (i)))
            if (found->isCurrentlyModal())
                return found;
    return nullptr;
}

template <typename Type>
Type* findInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findInside<Type> (*child))
            return found;
    }
    return nullptr;
}

juce::Button* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = buttonWithText (*child, text))
            return found;
    }
    return nullptr;
}

juce::String activeLibraryName (juce::AudioProcessor* processor)
{
    auto& p = dynamic_cast<CantrelPlayerAudioProcessor&> (*processor);
    const juce::ScopedLock sl (p.libraryLock);
    return p.library.libraries[(size_t) p.library.activeLibrary].name;
}

struct WindowStateLoading : ::testing::Test
{
    TemporaryAlsaHome alsaHome;
    juce::PropertySet settings;
    std::unique_ptr<CantrelPlayerWindow> window;
    juce::File folder;

    void SetUp() override
    {
        ASSERT_TRUE (alsaHome.isValid());
        folder = createUniqueTempFolder ("cantrel-window-load");
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> stereoOut;
        stereoOut.add ({ 0, 2 });
        window = std::make_unique<CantrelPlayerWindow> ("Cantrel Player", juce::Colours::black, &settings, stereoOut);
        window->setVisible (true);
        pumpMessages (200);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (100);
        window = nullptr;
        pumpMessages (50);
        folder.deleteRecursively();
    }

    // Picks the file in the chooser that the menu's load item opens, as a
    // musician typing its path and pressing "Open" would; answers whether the
    // menu's warning came up (and closes it).
    bool loadWarnsAbout (const juce::File& file)
    {
        window->handleOptionsMenuResult (3);

        juce::FileChooserDialogBox* chooser = nullptr;
        EXPECT_TRUE (pumpUntil ([&chooser] { return (chooser = findOnDesktop<juce::FileChooserDialogBox>()) != nullptr; }, 10000));
        if (chooser == nullptr)
            return false;

        EXPECT_EQ (chooser->getName(), "Load a saved state");
        auto* browser = findInside<juce::FileBrowserComponent> (*chooser);
        juce::TextEditor* nameBox = nullptr; // the file name box, a child of the browser itself
        for (auto* child : browser != nullptr ? browser->getChildren() : juce::Array<juce::Component*>())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                nameBox = editor;
        auto* open = buttonWithText (*chooser, "Open");
        EXPECT_NE (nameBox, nullptr);
        EXPECT_NE (open, nullptr);
        if (nameBox == nullptr || open == nullptr)
            return false;

        // The browser lists its folder on a thread of its own and may still
        // select a file when the listing arrives, which rewrites the name box.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            nameBox->setText (file.getFullPathName());
            pumpMessages (200);
            if (nameBox->getText() == file.getFullPathName())
                break;
        }
        EXPECT_EQ (nameBox->getText(), file.getFullPathName());
        open->triggerClick();

        // A reader that waited on the file would stop this loop altogether.
        juce::AlertWindow* warning = nullptr;
        pumpUntil ([&warning] { return (warning = findOnDesktop<juce::AlertWindow>()) != nullptr; }, 3000);
        if (warning == nullptr)
            return false;

        EXPECT_EQ (warning->getName(), "Error whilst loading");
        EXPECT_TRUE (warning->getDescription().contains ("Couldn't read from the specified file!"));
        warning->exitModalState (0);
        pumpMessages (50);
        return true;
    }
};
} // namespace

TEST_F (WindowStateLoading, RefusesAFifoAndAnOversizedFileAndStillLoadsARealState)
{
    CantrelPlayerAudioProcessor source;
    EditorTestSupport::setLibraries (source, { { "Default", {} }, { "Scales", {} } }, 1, -1);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    const auto good = folder.getChildFile ("scales.state");
    ASSERT_TRUE (good.replaceWithData (state.getData(), state.getSize()));

    const auto fifo = folder.getChildFile ("waiting.fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto huge = folder.getChildFile ("huge.state");
    const auto fd = ::open (huge.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, CantrelStateFile::maxStateFileBytes + 1), 0); // sparse
    ::close (fd);

    EXPECT_TRUE (loadWarnsAbout (fifo));
    EXPECT_TRUE (loadWarnsAbout (huge));
    EXPECT_EQ (activeLibraryName (window->getAudioProcessor()), "Default");

    EXPECT_FALSE (loadWarnsAbout (good));
    EXPECT_EQ (activeLibraryName (window->getAudioProcessor()), "Scales");
    EXPECT_EQ (settings.getValue ("lastStateFile"), good.getFullPathName());
}
