#include "PluginEditor.h"
#include "ActiveSongCount.h"
#include "EditorStyle.h"

// Keyboard shortcuts. The editor holds the focus (every control refuses it),
// and the song list forwards its key presses here too.

namespace
{
bool hasCurrentSong (CantrelPlayerAudioProcessor& p)
{
    const int current = p.currentSongIndex.load();
    return juce::isPositiveAndBelow (current, activeSongCount (p));
}
} // namespace

bool CantrelPlayerAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Typing in a dialog's field or a knob's value box is never taken over.
    if (CantrelEditorStyle::focusIsInTextEditor())
        return false;

    const auto mods = key.getModifiers();
    const bool commandLike = mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    const bool plain = ! commandLike && ! mods.isShiftDown();
    const int code = key.getKeyCode();

    if (plain)
    {
        if (code == juce::KeyPress::rightKey)
        {
            audioProcessor.seekBySeconds (10.0);
            return true;
        }

        if (code == juce::KeyPress::leftKey)
        {
            audioProcessor.seekBySeconds (-10.0);
            return true;
        }

        if (code == juce::KeyPress::spaceKey)
        {
            if (toggleKeys.acceptPress (juce::KeyPress::spaceKey))
                togglePlayPause();
            return true;
        }

        if (code == juce::KeyPress::upKey)
            return moveCurrentSongBy (-1);

        if (code == juce::KeyPress::downKey)
            return moveCurrentSongBy (1);
    }

    // Letter shortcuts allow shift but nothing else.
    if (commandLike)
        return false;

    const auto typed = key.getTextCharacter();
    return handleLoopKey (juce::CharacterFunctions::toLowerCase (typed != 0 ? typed : (juce::juce_wchar) code));
}

bool CantrelPlayerAudioProcessorEditor::keyStateChanged (bool)
{
    toggleKeys.forgetReleasedKeys();
    return false;
}

void CantrelPlayerAudioProcessorEditor::focusLost (FocusChangeType)
{
    // The release of a key held now goes wherever the focus went.
    toggleKeys.forgetAll();
}

bool CantrelPlayerAudioProcessorEditor::moveCurrentSongBy (int delta)
{
    const int current = audioProcessor.currentSongIndex.load();
    const int count = activeSongCount (audioProcessor);

    if (! juce::isPositiveAndBelow (current, count))
        return false;

    // At either end the key is used but nothing moves.
    const int target = current + delta;
    if (! juce::isPositiveAndBelow (target, count))
        return true;

    audioProcessor.moveSong (current, target);
    refreshLibrary();
    return true;
}

bool CantrelPlayerAudioProcessorEditor::handleLoopKey (juce::juce_wchar character)
{
    if (character != 's' && character != 'l' && character != 'e')
        return false;

    if (! hasCurrentSong (audioProcessor))
        return false;

    // Unlike the buttons, these also work while the loop is off.
    if (character == 's')
        setLoopStartFromPosition();
    else if (character == 'l')
    {
        if (toggleKeys.acceptPress ('l'))
            setLoopEnabled (! audioProcessor.loopEnabled.load());
    }
    else
        setLoopEndFromPosition();

    return true;
}

void CantrelPlayerAudioProcessorEditor::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    // The toolkit's drag image holds the keyboard focus while it lives and
    // drops it when it goes; wherever a row drag ends, the shortcuts must come
    // back to the editor. Asynchronous, so the image is gone by then.
    juce::Component::SafePointer<CantrelPlayerAudioProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->grabKeyboardFocus();
    });
}
