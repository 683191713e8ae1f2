#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "HeldKeyLatch.h"
#include "TrayWindowMove.h"
#include "controls/OrvaneLedRingControl.h"
#include "engine/PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>

class LibraryNameBox;
class CantrelSongListBox;
class TunerTabButton;
class AmbrelTunerView;
class KeyboardFocusHome;

// The window's whole content: library box, song list, transport, knobs, loop
// and tuning controls, and the tuner tray below them. It polls the processor
// from its timer and changes it from control callbacks; it keeps no copy of
// the processor's state.
//
// The implementation is split by job: construction and teardown
// (EditorConstruction.cpp), layout and painting (EditorLayout.cpp), the timer
// loop (EditorTimer.cpp), transport/knob/loop callbacks
// (EditorTransportControls.cpp), keyboard shortcuts (EditorKeyboard.cpp),
// libraries (EditorLibraries.cpp), adding/removing songs (EditorSongs.cpp),
// the per-song tuning analysis (EditorTuning.cpp), the tray
// (EditorTunerTray.cpp) and the window around it (EditorTrayWindow.cpp).
class CantrelPlayerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::DragAndDropContainer,
                                          private juce::Timer
{
public:
    explicit CantrelPlayerAudioProcessorEditor (CantrelPlayerAudioProcessor&);
    ~CantrelPlayerAudioProcessorEditor() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    // Rebuilds the library box and the song list from the processor.
    void refreshLibrary();

    // Whole seconds as m:ss (no leading zeros on the minutes).
    static juce::String formatTime (double seconds);

    // The line painted over the tuning panel in half-speed mode.
    static juce::String playbackLineText (float baseSpeed);

    // The knobs' value-box texts.
    static juce::String speedValueText (double value);
    static juce::String pitchValueText (double value);

private:
    friend struct CantrelEditorTestAccess;

    void timerCallback() override;

    // Transport, knobs and loop (EditorTransportControls.cpp).
    void togglePlayPause();
    void stopPlayback();
    void selectNextSong();
    void selectPreviousSong();
    void positionSliderChanged();
    void volumeKnobChanged();
    void speedKnobChanged();
    void pitchKnobChanged();
    void toggleHalfSpeed();
    void loopButtonClicked();
    void setLoopEnabled (bool on);
    void setLoopStartFromPosition();
    void setLoopEndFromPosition();
    void writeParameterWithGesture (const juce::String& parameterId, float value);
    void storeIntoSelectedSong (const std::function<void (CantrelLibrary::Song&)>& write);

    // Keyboard shortcuts (EditorKeyboard.cpp).
    bool moveCurrentSongBy (int delta);
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    bool handleLoopKey (juce::juce_wchar character);

    // Libraries (EditorLibraries.cpp).
    void switchLibraryFromBox();
    void renameActiveLibrary();
    void createLibrary();
    void confirmDeleteLibrary();
    void askForLibraryName (const juce::String& title, const juce::String& message,
                            const juce::String& initialText,
                            std::function<void (const juce::String&)> callback);
    void showRejectedLibraryName (const juce::String& title);

    // Adding and removing songs (EditorSongs.cpp).
    void chooseAudioFiles();
    void addChosenFiles (const juce::Array<juce::File>& files);
    void confirmRemoveSong();
    void removeCurrentSong();

    // Per-song tuning analysis (EditorTuning.cpp).
    // The song an analysis was started for: its library (by name, as indices
    // shift when libraries are deleted), its file and its position then.
    struct AnalysedSong
    {
        juce::String libraryName;
        juce::File file;
        int index = -1;
    };

    void startTuningAnalysis();
    void deliverTuningResult (const AnalysedSong& song, const CantrelPlayerAudioProcessor::FileTuningResult& result,
                              int generation);

    // Tuner tray (EditorTunerTray.cpp).
    void tunerTabClicked();
    void tunerCloseRequested();
    void tunerReferenceChanged (float hz);
    void animateTunerTray();
    void layoutTunerChrome();
    bool trayOverlayInUse() const noexcept { return trayOverlayFallback || trayOverlayForScreen; }

    // The window around the tray (EditorTrayWindow.cpp).
    void setTrayHeight (int height);
    void keepHostFromStretchingBeyond (int height);
    int heightTheWindowGives() const;
    bool openWindowFitsScreen() const;
    bool raiseWindowForTray();
    void returnWindowRaisedForTray();
    void moveWindowForTray (juce::Component& window, juce::Point<int> from, juce::Point<int> to);
    bool trayWindowMoveUnderway();
    bool traySizeStepUnderway();
    void fitWindowToEditor();

    struct WindowOnScreen
    {
        juce::Component* window;
        juce::Rectangle<int> bounds; // on the screen, the window manager's frame included
        juce::Rectangle<int> usableArea;
    };
    std::optional<WindowOnScreen> windowOnScreen() const;

    CantrelPlayerAudioProcessor& audioProcessor;

    juce::LookAndFeel_V4 editorLookAndFeel;
    std::unique_ptr<juce::Drawable> ambrelWordmark;
    std::unique_ptr<juce::Drawable> creamWordmark;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ThreadPool analysisPool { 1 };

    std::unique_ptr<LibraryNameBox> libraryBox;
    std::unique_ptr<CantrelSongListBox> songList;
    juce::TextButton deleteLibraryButton { "-" };
    juce::TextButton newLibraryButton { "+" };
    juce::TextButton previousSongButton { "<" };
    juce::TextButton nextSongButton { ">" };
    juce::Label songCountLabel;
    juce::TextButton playButton { "Play" };
    juce::TextButton stopButton { "Stop" };
    juce::TextButton halfSpeedButton { "1/2 Speed" };
    juce::Slider positionSlider;
    OrvaneControls::OrvaneLedRingControl volumeKnob;
    OrvaneControls::OrvaneLedRingControl speedKnob;
    OrvaneControls::OrvaneLedRingControl pitchKnob;
    juce::TextButton tuneItButton { "Tune It" };
    juce::ToggleButton loopButton { "Loop" };
    juce::TextButton setLoopStartButton { "Set start" };
    juce::TextButton setLoopEndButton { "Set end" };
    juce::TextButton addSongButton { "+  Add Song" };
    juce::TextButton removeSongButton { "Remove Song" };
    juce::Label timeLabel;
    juce::Label tuningReadout;
    juce::Label suggestedPitchReadout;
    juce::Label confidenceReadout;
    juce::Label loopReadout;
    std::unique_ptr<juce::Component> tunerTray;
    std::unique_ptr<AmbrelTunerView> tunerView;
    std::unique_ptr<TunerTabButton> tunerTab;
    bool trayOverlayFallback = false;
    // Set while the tray is open over the content because the window grown for
    // it would not fit the screen it is on; cleared when the tray closes, so
    // the next opening measures again.
    bool trayOverlayForScreen = false;
    // Set once the window has moved up to make room for the tray; cleared when
    // the tray closes. The window is moved once an opening, never fought over.
    bool windowRaisedForTray = false;
    // Where the window was before the tray moved it up, and where the move put
    // it: closing the tray puts back a window still where the move put it.
    std::optional<juce::Point<int>> placeBeforeTrayRaise;
    juce::Point<int> placeAfterTrayRaise;
    // The tray's latest move of the window, until the window system has it
    // done: the tray changes nothing about the window meanwhile.
    TrayWindowMove trayWindowMove;
    // When the tray last asked the window for a size, until the window
    // system has the window at a size: each step waits for the one before.
    std::optional<juce::uint32> traySizeStepAskedAtMs;
    // The window's bounds when the editor last asked it to shrink round the
    // editor; a window manager that keeps it larger (maximised) is asked once.
    juce::Rectangle<int> windowBoundsLastFitted;
    int lastLibraryVersion = -1;
    int analysisGeneration = 0;
    bool analysisRunning = false;
    bool updatingControls = false;

    // The half-speed line as last painted; a tick repaints it when it changes,
    // since no control covers that area.
    juce::String shownPlaybackLine;

    // The toolkit shows the controls' tooltips only while a tooltip window
    // exists; this one lives on the desktop, so a tip may reach past the
    // edge. Made when the editor is first on screen (by the timer tick): a
    // tooltip window follows the mouse, which an editor without a display
    // must not do.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Brings the keyboard focus back to the editor when it falls away on a
    // desktop (after start, after a knob's value box closes).
    std::unique_ptr<KeyboardFocusHome> focusHome;
    // Space and L act once per press, not on the held key's repeats.
    HeldKeyLatch toggleKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantrelPlayerAudioProcessorEditor)
};
