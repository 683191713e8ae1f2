/*
 * Builds the player editor: it loads two wordmark drawables from SVG text, puts its colour table
 * into its own look-and-feel, creates and adds every child control, and hands each control's
 * callback to an editor method. The window height comes from the processor's saved tray flag, and
 * an open tray starts the tuner input and pitch analysis with the editor. A 50 ms timer then
 * drives updates. The destructor undoes this in order: timer off, analysis off with readings
 * cleared, chooser and analysis worker gone, and the look-and-feel detached last. When shown
 * again, the editor takes the keyboard focus back unless a text field holds it.
 */
#include "PluginEditor.h"
#include "EditorDialogs.h"
#include "EditorStyle.h"
#include "EditorWordmarks.h"
#include "KeyboardFocusHome.h"
#include "LibraryNameBox.h"
#include "SongListBox.h"
#include "TunerTabButton.h"
#include "TunerView.h"
#include "engine/StandaloneTunerInput.h"
#include "platform/ThreadStopping.h"
#include "platform/WindowSystemModifiers.h"

#include <cstring>

using namespace CantrelEditorStyle;

namespace
{
// Passes strlen of the text as the size, so the text must end in a NUL that is not itself parsed;
// when the data can't be read the toolkit returns null, which the constructor and paint both
// check.
std::unique_ptr<juce::Drawable> drawableFromSvgText (const char* svg)
{
    return juce::Drawable::createFromImageData (svg, std::strlen (svg));
}

// The editor's own colour table; everything not listed keeps the toolkit's look.
void applyEditorColours (juce::LookAndFeel_V4& lf)
{
    // Only the listed ids change; the children pick them up through the editor once it installs
    // this look-and-feel.
    lf.setColour (juce::TextButton::buttonColourId, controlSurface);
    lf.setColour (juce::TextButton::buttonOnColourId, ambrel);
    lf.setColour (juce::TextButton::textColourOffId, cream);
    lf.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1c120b));
    lf.setColour (juce::ComboBox::backgroundColourId, controlSurface);
    lf.setColour (juce::ComboBox::outlineColourId, controlOutline);
    lf.setColour (juce::ComboBox::textColourId, cream);
    lf.setColour (juce::PopupMenu::backgroundColourId, black);
    lf.setColour (juce::PopupMenu::textColourId, cream);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, darkAmbrel);
    lf.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff302a25));
    lf.setColour (juce::Slider::trackColourId, ambrel);
    lf.setColour (juce::Slider::thumbColourId, cream);
    lf.setColour (juce::ToggleButton::textColourId, cream);
    lf.setColour (juce::ToggleButton::tickColourId, brightAmbrel);
    lf.setColour (juce::TextEditor::backgroundColourId, controlSurface);
    lf.setColour (juce::TextEditor::textColourId, cream);
    lf.setColour (juce::TextEditor::outlineColourId, controlOutline);
    lf.setColour (juce::TextEditor::highlightColourId, darkAmbrel);
    lf.setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff1a1714));
    lf.setColour (juce::AlertWindow::textColourId, cream);
    lf.setColour (juce::AlertWindow::outlineColourId, ambrel);
}

// The value box sits below the ring and is typed into after a double click;
// a double click (or Alt-click) on the ring returns to the given value.
void placeValueBox (juce::Slider& knob, int boxWidth, int boxHeight, double resetValue)
{
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    // On a double click the knob jumps back to resetValue, for example -6 dB for volume, 100 for
    // speed and 0 for pitch.
    knob.setDoubleClickReturnValue (true, resetValue);

    // A rebuilt box keeps the text it had, which predates the knob's text
    // function; show the value through that function from the start.
    knob.updateText();
}
} // namespace

CantrelPlayerAudioProcessorEditor::CantrelPlayerAudioProcessorEditor (CantrelPlayerAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      volumeKnob (ambrel, { 54.0f, 0.38f }),
      speedKnob (ambrel, { 112.0f, 0.5f }),
      pitchKnob (ambrel, { 112.0f, 0.5f })
{
    // If the text can't be parsed this stays null, so the recolouring is skipped and paint leaves
    // out the corner wordmark and its frame patch.
    ambrelWordmark = drawableFromSvgText (cornerWordmarkSvg);
    if (ambrelWordmark != nullptr)
        ambrelWordmark->replaceColour (juce::Colour (0xffb87333), ambrel);
    creamWordmark = drawableFromSvgText (productWordmarkSvg);

    // The colours go in before the look-and-feel is installed; the destructor detaches it again
    // before it is destroyed.
    applyEditorColours (editorLookAndFeel);
    setLookAndFeel (&editorLookAndFeel);

    libraryBox = std::make_unique<LibraryNameBox>();
    songList = std::make_unique<CantrelSongListBox> (audioProcessor);
    addAndMakeVisible (*libraryBox);
    addAndMakeVisible (*songList);

    // Every control refuses the keyboard focus so that the editor's shortcuts
    // always arrive, whatever was clicked last.
    for (auto* button : { &deleteLibraryButton, &newLibraryButton, &previousSongButton, &nextSongButton,
                          &playButton, &stopButton, &halfSpeedButton, &tuneItButton, &setLoopStartButton,
                          &setLoopEndButton, &addSongButton, &removeSongButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // The library box is held by pointer and so is not in the loop above, but it refuses the focus
    // for the same reason.
    libraryBox->setWantsKeyboardFocus (false);

    addAndMakeVisible (loopButton);
    loopButton.setWantsKeyboardFocus (false);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setWantsKeyboardFocus (false);
    addAndMakeVisible (positionSlider);
    positionSlider.setRange (0.0, 1.0, 0.01);

    volumeKnob.setRange (-60.0, 6.0, 0.1);
    volumeKnob.setTextValueSuffix (" dB");
    placeValueBox (volumeKnob, 78, 18, -6.0);
    volumeKnob.setWantsKeyboardFocus (false);
    addAndMakeVisible (volumeKnob);

    speedKnob.setComponentID ("speed-knob");
    speedKnob.setName ("Speed");
    speedKnob.setRange (50.0, 125.0, 0.01);
    speedKnob.setNumDecimalPlacesToDisplay (2);
    // Set before placeValueBox, whose updateText call then shows the value through this function
    // at once.
    speedKnob.textFromValueFunction = [] (double value) { return speedValueText (value); };
    placeValueBox (speedKnob, 96, 16, 100.0);
    speedKnob.setWantsKeyboardFocus (false);
    addAndMakeVisible (speedKnob);

    pitchKnob.setComponentID ("pitch-knob");
    pitchKnob.setName ("Pitch");
    pitchKnob.setRange (-12.0, 12.0, 1.0);
    pitchKnob.textFromValueFunction = [] (double value) { return pitchValueText (value); };
    placeValueBox (pitchKnob, 96, 16, 0.0);
    pitchKnob.setWantsKeyboardFocus (false);
    addAndMakeVisible (pitchKnob);

    for (auto* label : { &timeLabel, &tuningReadout, &suggestedPitchReadout, &confidenceReadout, &loopReadout })
    {
        configureLabel (*label, juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    configureLabel (songCountLabel, juce::Justification::centredRight);
    songCountLabel.setColour (juce::Label::textColourId, muted);
    addAndMakeVisible (songCountLabel);

    // Overrides the left justification the loop just gave the time label, so it must stay after
    // that loop.
    timeLabel.setJustificationType (juce::Justification::centredRight);

    // These three readouts get an id and a smaller 12-point plain font after configureLabel has
    // run on them.
    const std::pair<juce::Label*, const char*> readouts[] = { { &tuningReadout, "tuning-readout" },
                                                              { &suggestedPitchReadout, "suggested-pitch-readout" },
                                                              { &confidenceReadout, "confidence-readout" } };
    for (const auto& [label, id] : readouts)
    {
        label->setComponentID (id);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setFont (juce::Font (12.0f, juce::Font::plain));
    }

    loopReadout.setColour (juce::Label::textColourId, muted);
    removeSongButton.setColour (juce::TextButton::textColourOffId, red);

    previousSongButton.onClick = [this] { selectPreviousSong(); };
    nextSongButton.onClick = [this] { selectNextSong(); };
    // switchLibraryFromBox ignores changes made while the editor itself refills the box.
    libraryBox->onChange = [this] { switchLibraryFromBox(); };
    libraryBox->onNameClicked = [this] { renameActiveLibrary(); };
    newLibraryButton.onClick = [this] { createLibrary(); };
    deleteLibraryButton.onClick = [this] { confirmDeleteLibrary(); };

    newLibraryButton.setTooltip ("New library");
    deleteLibraryButton.setTooltip ("Delete library");
    libraryBox->setTooltip ("Click the name to rename it. Use the arrow to switch libraries.");

    playButton.onClick = [this] { togglePlayPause(); };
    stopButton.onClick = [this] { stopPlayback(); };
    halfSpeedButton.onClick = [this] { toggleHalfSpeed(); };
    positionSlider.onValueChange = [this] { positionSliderChanged(); };
    volumeKnob.onValueChange = [this] { volumeKnobChanged(); };
    speedKnob.onValueChange = [this] { speedKnobChanged(); };
    pitchKnob.onValueChange = [this] { pitchKnobChanged(); };
    tuneItButton.setComponentID ("tune-it");
    tuneItButton.onClick = [this] { startTuningAnalysis(); };
    loopButton.onClick = [this] { loopButtonClicked(); };
    setLoopStartButton.onClick = [this] { setLoopStartFromPosition(); };
    setLoopEndButton.onClick = [this] { setLoopEndFromPosition(); };
    addSongButton.onClick = [this] { chooseAudioFiles(); };
    removeSongButton.onClick = [this] { confirmRemoveSong(); };

    tunerTray = std::make_unique<juce::Component>();
    tunerTray->setComponentID ("tuner-tray");
    // The tray takes clicks both on itself and on its children, so clicks inside it don't pass
    // through to the editor beneath.
    tunerTray->setInterceptsMouseClicks (true, true);
    tunerView = std::make_unique<AmbrelTunerView>();
    tunerView->onReferenceChanged = [this] (float hz) { tunerReferenceChanged (hz); };
    tunerView->onCloseRequested = [this] { tunerCloseRequested(); };
    tunerTray->addAndMakeVisible (*tunerView);
    addAndMakeVisible (*tunerTray);

    tunerTab = std::make_unique<TunerTabButton>();
    tunerTab->onClick = [this] { tunerTabClicked(); };
    addAndMakeVisible (*tunerTab);

    // The person can't resize the window, but the limits still allow any height from closedHeight
    // to openHeight at the fixed width, so the editor can move between the two heights.
    setResizable (false, false);
    setResizeLimits (editorWidth, closedHeight, editorWidth, openHeight);
    // The tray flag lives on the processor, so a newly opened editor starts at whichever height
    // was in use.
    const bool trayOpen = audioProcessor.tunerTrayOpen.load();
    setSize (editorWidth, trayOpen ? openHeight : closedHeight);
    keepHostFromStretchingBeyond (getHeight());

    if (trayOpen)
    {
        // With the tray open from the start, the tuner input is prepared and pitch analysis turned
        // on here; the destructor turns the analysis off again.
        prepareCantrelPlayerStandaloneInput (true);
        audioProcessor.pitchAnalyser.enabled.store (true, std::memory_order_release);
    }

    setWantsKeyboardFocus (true);
    focusHome = std::make_unique<KeyboardFocusHome> (*this);
    readModifierKeysFromEachKeyPress();
    reportKeyRepeatWithoutReleases();

    refreshLibrary();

    // Ticks every 50 ms, 20 times a second; the direct call fills the controls at once instead of
    // after the first tick.
    startTimer (50);
    timerCallback();
}

CantrelPlayerAudioProcessorEditor::~CantrelPlayerAudioProcessorEditor()
{
    // The timer stops first so no tick runs while the editor is being taken apart.
    stopTimer();

    // The tray flag stays as saved; only the live analysis stops with the editor.
    auto& analyser = audioProcessor.pitchAnalyser;
    analyser.enabled.store (false, std::memory_order_release);
    // The last pitch, confidence and input level are zeroed together with the switch-off.
    analyser.pitchHz = 0.0f;
    analyser.confidence = 0.0f;
    analyser.inputLevel = 0.0f;

    // The file chooser is destroyed while the editor it calls back into is still whole.
    fileChooser.reset();

    // A running analysis is told to stop and checks that between steps; the
    // worker ends here, never killed, before the pool is destroyed.
    ThreadStopping::stopPoolWithoutForce (analysisPool, 3000, "the tuning analysis");

    // The children still refer to the look-and-feel until they are destroyed
    // after this body, so it is detached here and destroyed last.
    setLookAndFeel (nullptr);
    // Any alert window still drawn with this look-and-feel is detached from it, since
    // editorLookAndFeel is destroyed with the editor.
    EditorDialogs::releaseLookAndFeel (editorLookAndFeel);
}

void CantrelPlayerAudioProcessorEditor::visibilityChanged()
{
    if (! isShowing())
        return;

    // A text editor with the focus, such as a dialog field or a knob's value box, keeps it;
    // otherwise the editor takes it so the shortcuts arrive.
    if (! focusIsInTextEditor())
        grabKeyboardFocus();
}
