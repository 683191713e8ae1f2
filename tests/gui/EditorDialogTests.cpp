/*
 * Exercises the player editor's modal dialogs (library deletion, the new and rename name window,
 * the warning for files that were not added, song removal and a removal the Trash refuses) and
 * checks both how each dialog is drawn and what its answer does to the processor's library. Each
 * test gets a fresh processor from the fixture, fills its libraries, shows the editor, triggers a
 * control and waits for the alert through the message pump. It then presses a button or sends real
 * input, and reads `processor.library` under `libraryLock`. TearDown closes any dialog still open
 * before the editor is destroyed. One test drives the real mouse and keyboard through xdotool.
 */
#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/DesktopInput.h"
#include "support/MessagePump.h"
#include "support/OpenAlerts.h"
#include "support/TrashTestHome.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Access = CantrelEditorTestAccess;
using EditorTestSupport::SongSpec;

namespace
{
// Keeps only the TextButton children, in child order, so comparing with a StringArray checks which
// buttons are present and their order; the text field and labels are skipped.
juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

juce::StringArray libraryNames (CantrelPlayerAudioProcessor& p)
{
    // Copies the names while holding `libraryLock`, as every other read of `processor.library` in
    // these tests does.
    const juce::ScopedLock sl (p.libraryLock);
    juce::StringArray names;
    for (const auto& library : p.library.libraries)
        names.add (library.name);
    return names;
}

bool runXdotool (const juce::String& arguments)
{
    // The arguments go unquoted into a shell command line, so callers quote any text with spaces
    // themselves. Output is discarded and only exit status 0 counts as success; the event loop is
    // then woken so the next pump handles what xdotool produced.
    const bool ok = std::system (("xdotool " + arguments + " >/dev/null 2>&1").toRawUTF8()) == 0;
    wakeTheToolkitsEventLoop();
    return ok;
}

// A person types once the dialog has come up with the input focus; under a
// window manager that comes a moment after the window is shown.
bool waitForInputFocus (juce::AlertWindow* alert)
{
    // A null alert fails at once without waiting; otherwise focus is polled with a 5000 timeout.
    return alert != nullptr && pumpUntil ([alert] { return DesktopInput::windowHasInputFocus (*alert); }, 5000);
}

// The editor is built only by showEditor, so a test can set up the libraries first and the editor
// reads them when it is created.
struct EditorDialogs : ::testing::Test
{
    CantrelPlayerAudioProcessor processor;
    std::unique_ptr<CantrelPlayerAudioProcessorEditor> editor;
    juce::File folder;

    void SetUp() override
    {
        // One new folder per test for written audio files; TearDown deletes it.
        folder = createUniqueTempFolder ("cantrel-dialogs");
    }

    void showEditor()
    {
        editor = std::make_unique<CantrelPlayerAudioProcessorEditor> (processor);
        showOnScreen (*editor);
    }

    void TearDown() override
    {
        // Order matters: dialogs are cancelled and their callbacks pumped while the editor still
        // exists, then the editor is destroyed and its pending messages pumped, and only then is
        // the folder removed.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        editor.reset();
        pumpMessages (50);
        folder.deleteRecursively();
    }

    void expectDrawnByTheEditor (juce::AlertWindow& alert)
    {
        // Compares object addresses, so the dialog must use the editor's own LookAndFeel instance,
        // not merely one with the same colours.
        EXPECT_EQ (&alert.getLookAndFeel(), (juce::LookAndFeel*) &Access::lookAndFeel (*editor));
        EXPECT_EQ (alert.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff1a1714));
    }

    // Presses a dialog button as a click would.
    static void press (juce::AlertWindow& alert, const juce::String& text)
    {
        alert.triggerButtonClick (text);
        // Waiting until no alert is open means the answer has been handled before the caller
        // checks the library.
        waitForNoAlert();
    }
};
} // namespace

TEST_F (EditorDialogs, DeleteConfirmationAsksInTheEditorsLookAndActsOnDeleteOnly)
{
    // Two empty libraries with "Jazz" (index 1) active and -1 as the current song; Delete must
    // remove the active one.
    EditorTestSupport::setLibraries (processor, { { "Default", {} }, { "Jazz", {} } }, 1, -1);
    showEditor();

    Access::deleteLibraryButton (*editor).triggerClick();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    expectDrawnByTheEditor (*alert);
    EXPECT_EQ (alert->getName(), "Delete this library?");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (buttonTexts (*alert), juce::StringArray ("Delete", "Cancel"));

    // Cancel first must leave both libraries; only the second round's Delete removes "Jazz", and
    // the box then falls back to "Default".
    press (*alert, "Cancel");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Jazz"));

    Access::deleteLibraryButton (*editor).triggerClick();
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    press (*alert, "Delete");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default"));
    EXPECT_EQ (Access::libraryBox (*editor).getText(), "Default");
}

TEST_F (EditorDialogs, NameWindowTakesTheEditorsLookAndARefusedNameWarnsOnce)
{
    showEditor();

    Access::newLibraryButton (*editor).triggerClick();
    auto* nameWindow = waitForAlert();
    ASSERT_NE (nameWindow, nullptr);
    expectDrawnByTheEditor (*nameWindow);
    EXPECT_EQ (nameWindow->getName(), "New library");
    EXPECT_EQ (buttonTexts (*nameWindow), juce::StringArray ("OK", "Cancel"));
    ASSERT_NE (nameWindow->getTextEditor ("name"), nullptr);

    // Differs from the existing "Default" only in case and surrounding spaces, so the editor must
    // refuse it as a duplicate.
    nameWindow->getTextEditor ("name")->setText ("  default ");
    nameWindow->triggerButtonClick ("OK");

    // A fixed pump rather than a wait, so a second warning or a name window still open would raise
    // the count above one.
    pumpMessages (100);
    const auto alerts = openAlerts();
    ASSERT_EQ (alerts.size(), 1);
    auto* warning = alerts.getFirst();
    expectDrawnByTheEditor (*warning);
    EXPECT_EQ (warning->getName(), "No library was created");
    EXPECT_EQ (warning->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (buttonTexts (*warning), juce::StringArray ("OK"));
    press (*warning, "OK");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default"));
}

TEST_F (EditorDialogs, RejectedFilesGiveOneWarningAndTheReadableOnesAreAdded)
{
    std::vector<SongSpec> present;
    // 98 songs are already present. The expected count of 100 leaves room for only two of the five
    // written files, so the others must lead to the single warning.
    for (int i = 0; i < 98; ++i)
        present.push_back ({ "Song " + juce::String (i), 30.0 });
    EditorTestSupport::setLibraries (processor, { { "Default", present } }, 0, 0);
    showEditor();

    juce::Array<juce::File> chosen;
    for (auto* name : { "a", "b", "c", "d", "e" })
        chosen.add (EditorTestSupport::writeSineWav (folder, name, 0.2));

    Access::addChosenFiles (*editor, chosen);

    // The result is not asserted here; the size check below catches a timeout.
    pumpUntil ([] { return ! openAlerts().isEmpty(); }, 2000);
    const auto alerts = openAlerts();
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts.getFirst()->getName(), "Some files were not added");
    EXPECT_EQ (alerts.getFirst()->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    expectDrawnByTheEditor (*alerts.getFirst());
    // The count is refreshed by the editor's timer.
    auto& count = Access::songCountLabel (*editor);
    EXPECT_TRUE (pumpUntil ([&] { return count.getText() == "100 / 100"; }, 2000)) << count.getText();
}

TEST_F (EditorDialogs, RemoveSongAsksFirstAndNotAtAllWithoutACurrentSong)
{
    EditorTestSupport::setLibraries (processor, { { "Default", { { "One", 30.0 }, { "Two", 30.0 } } } }, 0, 0);
    showEditor();

    Access::removeSongButton (*editor).triggerClick();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Remove this song?");
    EXPECT_EQ (buttonTexts (*alert), juce::StringArray ("Remove", "Cancel"));
    expectDrawnByTheEditor (*alert);
    // "One" is the current song (index 0), so only "Two" should remain.
    press (*alert, "Remove");

    {
        const juce::ScopedLock sl (processor.libraryLock);
        ASSERT_EQ (processor.library.libraries[0].songs.size(), 1u);
        EXPECT_EQ (processor.library.libraries[0].songs[0].title, "Two");
    }

    // Now there is no current song (-1). The tick lets the editor react, the button is forced back
    // on, and the click handler itself must then open no dialog.
    EditorTestSupport::setLibraries (processor, { { "Default", { { "One", 30.0 } } } }, 0, -1);
    Access::tick (*editor);
    Access::removeSongButton (*editor).setEnabled (true); // as if clicked before the next tick
    Access::removeSongButton (*editor).triggerClick();
    pumpMessages (200);
    EXPECT_TRUE (openAlerts().isEmpty());
}

TEST_F (EditorDialogs, ARemovalTheTrashRefusesKeepsTheSongAndSaysSo)
{
    // The test breaks the Trash's record folder, so it only runs against the isolated test home.
    ASSERT_TRUE (TrashTestHome::isIsolated());
    const auto copy = TrashTestHome::writeFile (TrashTestHome::scratchFolder().getChildFile ("copy.wav"));
    {
        const juce::ScopedLock sl (processor.libraryLock);
        // Builds the library by hand: one managed copy that is both selected and current, written
        // under the lock.
        auto& library = processor.library.libraries[0];
        library.songs.clear();
        CantrelLibrary::Song song;
        song.file = copy;
        song.title = "Copy";
        song.managedCopy = true;
        library.songs.push_back (song);
        library.selectedSongIndex = 0;
        processor.currentSongIndex = 0;
    }

    // A Trash whose record folder is a file cannot take anything.
    const auto info = TrashTestHome::trashFolder().getChildFile ("info");
    // Replacing the `info` folder with a plain file makes every move to the Trash fail.
    info.deleteRecursively();
    TrashTestHome::writeFile (info, "not a folder");
    showEditor();

    Access::removeSongButton (*editor).triggerClick();
    auto* confirmation = waitForAlert();
    ASSERT_NE (confirmation, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> answered (confirmation);
    confirmation->triggerButtonClick ("Remove");
    for (int i = 0; i < 40 && answered != nullptr; ++i)
        pumpMessages (50);

    auto* warning = waitForAlert();
    ASSERT_NE (warning, nullptr);
    EXPECT_NE (warning, answered.getComponent());
    EXPECT_EQ (warning->getName(), "Song not removed");
    EXPECT_EQ (warning->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    expectDrawnByTheEditor (*warning);
    press (*warning, "OK");

    // Both the file on disk and the song entry must survive the refused removal.
    EXPECT_TRUE (copy.existsAsFile());
    const juce::ScopedLock sl (processor.libraryLock);
    ASSERT_EQ (processor.library.libraries[0].songs.size(), 1u);
    EXPECT_EQ (processor.library.libraries[0].songs[0].file, copy);
}

TEST_F (EditorDialogs, AnswerAfterTheEditorIsGoneChangesNothing)
{
    EditorTestSupport::setLibraries (processor, { { "Default", {} }, { "Jazz", {} } }, 1, -1);
    showEditor();

    Access::deleteLibraryButton (*editor).triggerClick();
    juce::Component::SafePointer<juce::AlertWindow> alert (waitForAlert());
    ASSERT_NE (alert, nullptr);

    // The dialog outlives the editor and falls back to the default LookAndFeel; answering Delete
    // afterwards must leave both libraries in place.
    editor.reset();
    pumpMessages (50);
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (&alert->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    press (*alert, "Delete");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Jazz"));
}

TEST_F (EditorDialogs, CreateRenameAndDeleteALibraryWithTheMouseAndKeyboard)
{
    // The test setup installs xdotool; without it this test cannot prove anything.
    ASSERT_TRUE (runXdotool ("version")) << "xdotool is not installed";

    showEditor();
    // All clicks are offsets from this origin, taken once, so the editor must not move during the
    // test.
    const auto origin = editor->getScreenPosition();
    const auto clickAt = [&] (int x, int y)
    {
        ASSERT_TRUE (runXdotool ("mousemove --sync " + juce::String (origin.x + x) + " " + juce::String (origin.y + y)
                                 + " click 1"));
    };
    // Types with a 30 ms delay between keys inside single quotes so leading and trailing spaces
    // survive the shell, then confirms with Return and waits for the window to close.
    const auto typeAndConfirm = [] (const juce::String& text)
    {
        ASSERT_TRUE (waitForInputFocus (openAlerts().getFirst())) << "the dialog never got the input focus";
        ASSERT_TRUE (runXdotool ("type --delay 30 '" + text + "'"));
        pumpMessages (200);
        ASSERT_TRUE (runXdotool ("key Return"));
        waitForNoAlert();
    };

    // "+" opens the name window; the typed name is trimmed.
    clickAt (686, 58);
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "New library");
    // The name is stored trimmed, and the new library becomes the active one at index 1.
    typeAndConfirm ("  Jazz ");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Jazz"));
    EXPECT_EQ (processor.library.activeLibrary, 1);

    // A click on the name (left of the arrow) renames the active library.
    clickAt (740, 58);
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Rename library");
    EXPECT_EQ (alert->getTextEditorContents ("name"), "Jazz");
    ASSERT_TRUE (waitForInputFocus (alert));
    // Selects the prefilled "Jazz" so the typed text replaces it.
    ASSERT_TRUE (runXdotool ("key ctrl+a"));
    typeAndConfirm ("Blues");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Blues"));

    // Escape leaves the name window without a change.
    clickAt (686, 58);
    ASSERT_TRUE (waitForInputFocus (waitForAlert()));
    ASSERT_TRUE (runXdotool ("type --delay 30 Rock"));
    pumpMessages (200);
    // Escape after typing "Rock" must discard the name.
    ASSERT_TRUE (runXdotool ("key Escape"));
    waitForNoAlert();
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Blues"));

    // "-" asks first; Return confirms the deletion.
    clickAt (646, 58);
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete this library?");
    ASSERT_TRUE (waitForInputFocus (alert));
    // Return acts as Delete here; the active library then falls back to index 0.
    ASSERT_TRUE (runXdotool ("key Return"));
    waitForNoAlert();
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default"));
    EXPECT_EQ (processor.library.activeLibrary, 0);
}

TEST_F (EditorDialogs, DismissingFromOutsideCountsAsCancel)
{
    EditorTestSupport::setLibraries (processor, { { "Default", {} }, { "Jazz", {} } }, 1, -1);
    showEditor();

    for (auto* button : { &Access::deleteLibraryButton (*editor), &Access::newLibraryButton (*editor) })
    {
        button->triggerClick();
        ASSERT_NE (waitForAlert(), nullptr);

        // What the quit sequence does with open dialogs.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        waitForNoAlert();
    }

    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Jazz"));
}

TEST_F (EditorDialogs, LibraryBoxOpensItsListFromTheArrowAndRenamesFromTheName)
{
    showEditor();
    auto& box = Access::libraryBox (*editor);
    // The press positions below are absolute, so the box must have this size; y = 18 is half of
    // its 36-pixel height.
    ASSERT_EQ (box.getWidth(), 138);
    ASSERT_EQ (box.getHeight(), 36);

    const auto pressAt = [&box] (float x)
    {
        const auto now = juce::Time::getCurrentTime();
        // The event is built by hand with the same point as its position and its mouse-down
        // position, and passed straight to `mouseDown`, bypassing the window peer.
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { x, 18.0f }, {}, 1.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &box, &box, now, { x, 18.0f }, now, 1, false);
        box.mouseDown (press);
    };

    // x = 113 opens the rename dialog while x = 114 opens the list, so the arrow zone is the
    // rightmost 24 pixels of the 138-pixel box.
    pressAt (113.0f);
    EXPECT_FALSE (box.isPopupActive());
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Rename library");
    EXPECT_EQ (alert->getTextEditorContents ("name"), "Default");
    press (*alert, "Cancel");

    pressAt (114.0f);
    EXPECT_TRUE (box.isPopupActive());
    pumpMessages (100);
    EXPECT_TRUE (openAlerts().isEmpty());
    // Closes the list so no popup is left open for TearDown.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);
}

// On a desktop the toolkit now and then moves a new dialog to the screen's
// top-left corner with its first paint (a position the window manager only
// used while framing the window). Such a move is undone; a drag by the person
// is not.
TEST_F (EditorDialogs, ADialogStaysCentredOverTheEditorUnlessThePersonDragsIt)
{
    EditorTestSupport::setLibraries (processor, { { "Default", {} }, { "Jazz", {} } }, 1, -1);
    showEditor();

    const auto centredOverTheEditor = [this] (juce::AlertWindow& alert)
    {
        // Allows 2 pixels between the centres to absorb rounding.
        return alert.getScreenBounds().getCentre().getDistanceFrom (editor->getScreenBounds().getCentre()) <= 2;
    };

    Access::deleteLibraryButton (*editor).triggerClick();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (waitForInputFocus (alert));
    ASSERT_TRUE (centredOverTheEditor (*alert)) << alert->getScreenBounds().toString();

    // After this jump the editor must move the dialog back over its centre within 2000.
    alert->setTopLeftPosition (0, 0); // what the toolkit does in that case
    EXPECT_TRUE (pumpUntil ([&] { return centredOverTheEditor (*alert); }, 2000)) << alert->getScreenBounds().toString();

    // The dialog's message area is a handle to drag it by.
    const auto from = alert->getScreenBounds().getTopLeft() + juce::Point<int> (alert->getWidth() / 2, 30);
    const auto to = from - juce::Point<int> (120, 90);
    ASSERT_TRUE (DesktopInput::dragFromTo (from, to));
    pumpMessages (300);
    EXPECT_EQ (alert->getScreenBounds().getCentre(), editor->getScreenBounds().getCentre() - juce::Point<int> (120, 90));

    press (*alert, "Cancel");
    EXPECT_EQ (libraryNames (processor), juce::StringArray ("Default", "Jazz"));
}
