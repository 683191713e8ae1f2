/*
 * Editor methods for the library box and its two buttons. Each one reads what it needs under the
 * processor's libraryLock, opens a dialog from EditorDialogs, and passes the answer to
 * LibraryEditing before refreshing the library view. A name that LibraryEditing refuses leads to a
 * warning dialog, but the refresh runs either way.
 */
#include "PluginEditor.h"
#include "EditorDialogs.h"
#include "LibraryEditing.h"
#include "LibraryNameBox.h"

// Switching, renaming, creating and deleting libraries, and their dialogs.

void CantrelPlayerAudioProcessorEditor::switchLibraryFromBox()
{
    // The editor's own refill of the box must not switch anything.
    if (updatingControls || libraryBox->getSelectedId() < 1)
        return;

    // The timer's next tick sees the new library version and refreshes.
    LibraryEditing::switchTo (audioProcessor, libraryBox->getSelectedId() - 1);
}

void CantrelPlayerAudioProcessorEditor::renameActiveLibrary()
{
    // The name is copied inside the lock so the dialog runs without holding it; with no valid
    // active library the field starts empty.
    juce::String currentName;
    {
        const juce::ScopedLock sl (audioProcessor.libraryLock);
        const auto& collection = audioProcessor.library;
        if (juce::isPositiveAndBelow (collection.activeLibrary, (int) collection.libraries.size()))
            currentName = collection.libraries[(size_t) collection.activeLibrary].name;
    }

    askForLibraryName ("Rename library", "Enter a new name for this library.", currentName,
                       [this] (const juce::String& typed)
                       {
                           // A false result means the name was refused; the warning states the
                           // rule, and the refresh shows whatever the library holds now.
                           if (! LibraryEditing::renameActive (audioProcessor, typed))
                               showRejectedLibraryName ("Library name wasn't changed");

                           refreshLibrary();
                       });
}

void CantrelPlayerAudioProcessorEditor::createLibrary()
{
    // The field starts empty, unlike a rename.
    askForLibraryName ("New library", "Name the new library. It starts empty.", {},
                       [this] (const juce::String& typed)
                       {
                           if (! LibraryEditing::create (audioProcessor, typed))
                               showRejectedLibraryName ("No library was created");

                           refreshLibrary();
                       });
}

void CantrelPlayerAudioProcessorEditor::confirmDeleteLibrary()
{
    juce::String name;
    {
        const juce::ScopedLock sl (audioProcessor.libraryLock);
        const auto& collection = audioProcessor.library;
        // If the active index is out of range, the message quotes an empty name.
        if (juce::isPositiveAndBelow (collection.activeLibrary, (int) collection.libraries.size()))
            name = collection.libraries[(size_t) collection.activeLibrary].name;
    }

    EditorDialogs::confirm (*this, "Delete this library?",
                            "\"" + name + "\"" + " and its song list will be removed. Referenced audio files are not "
                                            "deleted. Managed copies are moved to Trash.",
                            "Delete",
                            [this]
                            {
                                // Runs only when Delete is chosen, and only while the editor
                                // exists, since the dialog checks its owner first.
                                LibraryEditing::deleteActive (audioProcessor);
                                refreshLibrary();
                            });
}

void CantrelPlayerAudioProcessorEditor::askForLibraryName (const juce::String& title, const juce::String& message,
                                                           const juce::String& initialText,
                                                           std::function<void (const juce::String&)> callback)
{
    // "name" is the key askForText uses to read the typed text back from the window.
    EditorDialogs::askForText (*this, title, message, "name", "Library name:", initialText, std::move (callback));
}

void CantrelPlayerAudioProcessorEditor::showRejectedLibraryName (const juce::String& title)
{
    EditorDialogs::warn (*this, title, "Use a name that isn't empty and doesn't match another library.");
}
