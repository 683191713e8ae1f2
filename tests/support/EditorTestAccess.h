/*
 * Static pass-throughs that let tests reach private state of the editor and its tuner view. Each
 * accessor hands back the member itself by reference, or its value for plain flags and counts. A
 * test can therefore set state, run a tick, and read back exactly what the tick wrote into the
 * real controls.
 */
#pragma once

#include "editor/LibraryNameBox.h"
#include "editor/PluginEditor.h"
#include "editor/SongListBox.h"
#include "editor/TunerTabButton.h"
#include "editor/TunerView.h"

// Reaches the editor's members so that tests can call the timer tick directly
// and read back what it wrote into the controls.
struct CantrelEditorTestAccess
{
    using Editor = CantrelPlayerAudioProcessorEditor;

    // Calling the timer callback directly runs one tick at once on the test's own thread, with no
    // wait for the editor's timer to fire.
    static void tick (Editor& e) { e.timerCallback(); }
    static bool updatingControls (const Editor& e) { return e.updatingControls; }
    // Setting this flag lets a test reproduce the state the editor is in while a tick is still
    // writing to its controls.
    static void setUpdatingControls (Editor& e, bool on) { e.updatingControls = on; }
    static int lastLibraryVersion (const Editor& e) { return e.lastLibraryVersion; }
    static void setAnalysisRunning (Editor& e, bool running) { e.analysisRunning = running; }
    // Goes through the editor's own add path, so the chosen files are handled as the editor
    // handles them rather than being inserted behind its back.
    static void addChosenFiles (Editor& e, const juce::Array<juce::File>& files) { e.addChosenFiles (files); }

    static juce::LookAndFeel_V4& lookAndFeel (Editor& e) { return e.editorLookAndFeel; }
    // Returned as a reference to the owning pointer, so a test can reset or replace the drawable,
    // not only read it.
    static std::unique_ptr<juce::Drawable>& ambrelWordmark (Editor& e) { return e.ambrelWordmark; }
    static std::unique_ptr<juce::Drawable>& creamWordmark (Editor& e) { return e.creamWordmark; }
    static juce::ThreadPool& analysisPool (Editor& e) { return e.analysisPool; }

    // These dereference the editor's owning pointers, so each component must already exist when
    // called; a null one is undefined behaviour, not a test failure.
    static LibraryNameBox& libraryBox (Editor& e) { return *e.libraryBox; }
    static CantrelSongListBox& songList (Editor& e) { return *e.songList; }
    static juce::TextButton& deleteLibraryButton (Editor& e) { return e.deleteLibraryButton; }
    static juce::TextButton& newLibraryButton (Editor& e) { return e.newLibraryButton; }
    static juce::TextButton& previousSongButton (Editor& e) { return e.previousSongButton; }
    static juce::TextButton& nextSongButton (Editor& e) { return e.nextSongButton; }
    static juce::Label& songCountLabel (Editor& e) { return e.songCountLabel; }
    static juce::TextButton& playButton (Editor& e) { return e.playButton; }
    static juce::TextButton& stopButton (Editor& e) { return e.stopButton; }
    static juce::TextButton& halfSpeedButton (Editor& e) { return e.halfSpeedButton; }
    static juce::Slider& positionSlider (Editor& e) { return e.positionSlider; }
    static juce::Slider& volumeKnob (Editor& e) { return e.volumeKnob; }
    static juce::Slider& speedKnob (Editor& e) { return e.speedKnob; }
    static juce::Slider& pitchKnob (Editor& e) { return e.pitchKnob; }
    static juce::TextButton& tuneItButton (Editor& e) { return e.tuneItButton; }
    static juce::ToggleButton& loopButton (Editor& e) { return e.loopButton; }
    static juce::TextButton& setLoopStartButton (Editor& e) { return e.setLoopStartButton; }
    static juce::TextButton& setLoopEndButton (Editor& e) { return e.setLoopEndButton; }
    static juce::TextButton& addSongButton (Editor& e) { return e.addSongButton; }
    static juce::TextButton& removeSongButton (Editor& e) { return e.removeSongButton; }
    static juce::Label& timeLabel (Editor& e) { return e.timeLabel; }
    static juce::Label& tuningReadout (Editor& e) { return e.tuningReadout; }
    static juce::Label& suggestedPitchReadout (Editor& e) { return e.suggestedPitchReadout; }
    static juce::Label& confidenceReadout (Editor& e) { return e.confidenceReadout; }
    static juce::Label& loopReadout (Editor& e) { return e.loopReadout; }
    static juce::Component& tunerTray (Editor& e) { return *e.tunerTray; }
    static AmbrelTunerView& tunerView (Editor& e) { return *e.tunerView; }
    static TunerTabButton& tunerTab (Editor& e) { return *e.tunerTab; }
};

struct CantrelTunerViewTestAccess
{
    // A const reference into the view. It follows any later change to the view's reading and must
    // not outlive the view.
    static const AmbrelPitchAnalyser::TuningReading& reading (const AmbrelTunerView& v) { return v.reading; }
    static float level (const AmbrelTunerView& v) { return v.level; }
};
