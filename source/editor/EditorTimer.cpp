/*
 * Keeps the editor in step with the processor by polling rather than being notified. Each timer
 * tick fits the window, steps the tuner tray animation, feeds the tuner view, rebuilds the library
 * controls when the library version changes, and writes playback, knob, tuning and loop state into
 * the controls without sending notifications. The library is read under libraryLock into copies,
 * and the lock is released before any control is touched. While controls are written,
 * updatingControls is held true so their change callbacks ignore the writes.
 */
#include "PluginEditor.h"
#include "ActiveSongCount.h"
#include "EditorStyle.h"
#include "LibraryNameBox.h"
#include "SongListBox.h"
#include "TunerView.h"

using namespace CantrelEditorStyle;

namespace
{
// An id with no raw parameter reads as 0, which the callers treat as off or as the lowest value.
float parameterValue (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value->load();

    return 0.0f;
}

// A knob's value box being typed into keeps its text until it closes.
bool isEditingValueBox (const juce::Slider& knob)
{
    // The slider's value box is a child Label, and it has a text editor only while someone is
    // typing into it.
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->getCurrentTextEditor() != nullptr)
                return true;

    return false;
}

// Without this check, each tick would overwrite text that is still being typed.
void setKnobValue (juce::Slider& knob, double value)
{
    if (! isEditingValueBox (knob))
        knob.setValue (value, juce::dontSendNotification);
}
} // namespace

juce::String CantrelPlayerAudioProcessorEditor::formatTime (double seconds)
{
    // Rounds first and clamps negatives to zero. For example, 125.6 s becomes 126, which shows as
    // "2:06".
    const int total = juce::jmax (0, juce::roundToInt (seconds));
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}

void CantrelPlayerAudioProcessorEditor::timerCallback()
{
    // The editor is not told when its window first appears, so the first
    // tick on screen makes the tooltip window.
    if (tooltipWindow == nullptr && isShowing())
        tooltipWindow = std::make_unique<juce::TooltipWindow>();

    // A key's release may reach another component or window than the
    // editor; the toolkit's own record of held keys still sees it.
    toggleKeys.forgetReleasedKeys();

    auto& p = audioProcessor;
    const bool trayOpen = p.tunerTrayOpen.load();

    // Runs before the tray checks below, which compare the editor's height with the open and
    // closed heights.
    fitWindowToEditor();

    // An open tray also follows the screen: a window that no longer fits (it
    // was shown or restored on a small screen) lays the tray over the content.
    if (trayOverlayInUse() || getHeight() != (trayOpen ? openHeight : closedHeight) || trayWindowMove.isAsked()
        || (trayOpen && ! openWindowFitsScreen()))
        animateTunerTray();

    if (tunerView != nullptr && tunerTray != nullptr && tunerTray->isVisible())
    {
        const float referenceA = p.tunerReferenceA.load();
        tunerView->setReferenceHz (referenceA);
        const auto reading = AmbrelPitchAnalyser::calculateTuning (p.pitchAnalyser.pitchHz.load(), referenceA,
                                                                   p.pitchAnalyser.confidence.load());
        tunerView->setReading (reading, p.pitchAnalyser.inputLevel.load());
    }

    // refreshLibrary stores the version it saw, so a rebuild happens once per change and not on
    // every tick.
    if (lastLibraryVersion != p.libraryVersion.load())
        refreshLibrary();

    // Snapshot first, so the locks are released before any control is touched.
    const int count = activeSongCount (p);

    // A library with songs but no selection counts as having no song.
    const bool hasSong = count >= 1 && p.currentSongIndex.load() >= 0;
    const bool halfSpeedOn = parameterValue (p.parameters, "halfSpeed") >= 0.5f;
    const bool playing = p.isPlaying();
    double position = 0.0, duration = 0.0;

    if (hasSong)
    {
        position = p.getPositionSeconds();
        const juce::ScopedLock sl (p.libraryLock);
        duration = p.library.getSelectedSong().duration;
    }

    // Stays set until the callback returns; the change callbacks return early while it is true, so
    // these writes never reach the processor.
    const juce::ScopedValueSetter<bool> writing (updatingControls, true);

    songCountLabel.setText (juce::String (count) + " / " + juce::String (CantrelLibrary::maxSongsPerLibrary),
                            juce::dontSendNotification);

    const juce::String playText (playing ? "Pause" : "Play");
    // Changes the label only when the play state flips.
    if (playButton.getButtonText() != playText)
        playButton.setButtonText (playText);

    playButton.setToggleState (playing, juce::dontSendNotification);
    halfSpeedButton.setToggleState (halfSpeedOn, juce::dontSendNotification);
    const bool loopOn = p.loopEnabled.load();
    loopButton.setToggleState (loopOn, juce::dontSendNotification);

    // The 0.01 floor keeps the range non-empty when the duration is zero, as it is with no song.
    positionSlider.setRange (0.0, juce::jmax (duration, 0.01), 0.01);
    // Left alone during a drag so the tick does not pull the thumb away from the mouse.
    if (! positionSlider.isMouseButtonDown())
        positionSlider.setValue (position, juce::dontSendNotification);

    timeLabel.setText (formatTime (position) + "  /  " + formatTime (duration), juce::dontSendNotification);

    setKnobValue (volumeKnob, parameterValue (p.parameters, "songVolume"));
    setKnobValue (speedKnob, parameterValue (p.parameters, "baseSpeed"));
    // The knob shows whole semitones only.
    setKnobValue (pitchKnob, juce::roundToInt (parameterValue (p.parameters, "pitchSemitones")));

    CantrelLibrary::Song song;
    {
        const juce::ScopedLock sl (p.libraryLock);
        song = p.library.getSelectedSong();
    }

    juce::String tuningText, suggestedText, confidenceText;

    if (analysisRunning)
    {
        tuningText = "Analyzing";
        suggestedText = confidenceText = "...";
    }
    else if (hasSong && song.tuningAnalysed)
    {
        // For example, -12.34 shows as "12.3 cents flat"; zero reads as sharp.
        tuningText = juce::String (std::abs (song.detectedCents), 1) + " cents"
                   + (song.detectedCents < 0.0f ? " flat" : " sharp");
        // For example, 2 gives "+2 st", -1 gives "-1 st" and 0 gives "0 st".
        suggestedText = (song.suggestedPitch > 0 ? "+" : "") + juce::String (song.suggestedPitch) + " st";
        confidenceText = song.confidence;
    }
    else
    {
        tuningText = hasSong ? "Not analyzed" : "No song";
        suggestedText = confidenceText = "--";
    }

    tuningReadout.setText (tuningText, juce::dontSendNotification);
    suggestedPitchReadout.setText (suggestedText, juce::dontSendNotification);
    confidenceReadout.setText (confidenceText, juce::dontSendNotification);

    const double loopStart = p.loopStartSeconds.load();
    const double loopEnd = p.loopEndSeconds.load();
    juce::String loopText ("Loop is off");
    // An end at or before the start, as after the loop is switched off and both points reset to 0,
    // asks for points instead of showing a range.
    if (loopOn)
        loopText = loopEnd > loopStart ? formatTime (loopStart) + "  to  " + formatTime (loopEnd)
                                       : juce::String ("Set loop points");
    loopReadout.setText (loopText, juce::dontSendNotification);

    // Every transport and loop control follows hasSong; the two loop-point buttons are then
    // narrowed further below.
    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &stopButton, &halfSpeedButton, &positionSlider,
                                                             &volumeKnob, &speedKnob, &pitchKnob, &tuneItButton,
                                                             &loopButton, &setLoopStartButton, &setLoopEndButton,
                                                             &removeSongButton })
        c->setEnabled (hasSong);

    setLoopStartButton.setEnabled (hasSong && loopOn);
    setLoopEndButton.setEnabled (hasSong && loopOn);

    // Only the small area that holds the half-speed line is repainted, and only when its text
    // changes.
    const auto playbackLine = halfSpeedOn ? playbackLineText (parameterValue (p.parameters, "baseSpeed")) : juce::String();
    if (playbackLine != shownPlaybackLine)
    {
        shownPlaybackLine = playbackLine;
        repaint (416, 491, 188, 14);
    }
}

void CantrelPlayerAudioProcessorEditor::refreshLibrary()
{
    auto& p = audioProcessor;

    // Names are copied under the lock so that the combo box is filled after the lock is released.
    juce::StringArray names;
    {
        const juce::ScopedLock sl (p.libraryLock);
        for (const auto& library : p.library.libraries)
            names.add (library.name);
    }

    const juce::ScopedValueSetter<bool> writing (updatingControls, true);

    // Item ids are the index plus one because a combo box reserves id 0 for no selection.
    libraryBox->clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        libraryBox->addItem (names[i], i + 1);

    int active = -1;
    juce::String activeName;
    {
        const juce::ScopedLock sl (p.libraryLock);
        active = p.library.activeLibrary;
        if (juce::isPositiveAndBelow (active, (int) p.library.libraries.size()))
            activeName = p.library.libraries[(size_t) active].name;
    }

    // An active index outside the list leaves nothing selected, and the box then shows the
    // fallback text set next.
    if (juce::isPositiveAndBelow (active, names.size()))
        libraryBox->setSelectedId (active + 1, juce::dontSendNotification);

    libraryBox->setTextWhenNothingSelected (activeName);

    // Re-reads the rows and re-selects the current one without selecting
    // (and restarting) the song again.
    songList->refreshQuietly();

    // Marks this version as shown.
    lastLibraryVersion = p.libraryVersion.load();
}
