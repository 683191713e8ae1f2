#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Real instrument sounds for tests: single sustained notes rendered at test
// time from a generated MIDI file with fluidsynth and a General MIDI
// soundfont from the distribution, so no audio is committed.
namespace SoundfontNotes
{
struct Note
{
    int program = 0;         // General MIDI program, 0-based
    int midiNote = 60;
    double bendCents = 0.0;  // pitch-wheel detuning (bend range ±2 semitones)
    double holdSeconds = 0.0; // 0: the render's hold
};

struct Rendering
{
    juce::String error;                       // empty on success
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels; // the whole render
    std::vector<double> noteOnSeconds;        // one per note, in order
};

// Plays the notes one after another on one channel, the first after half a
// second of silence, each held for holdSeconds (unless the note says
// otherwise) and starting slotSeconds after the previous one, with reverb and
// chorus off, and renders them with the soundfont at the given rate into
// folder.
Rendering render (const std::vector<Note>& notes, double holdSeconds, double slotSeconds, double sampleRate,
                  const juce::File& folder, const juce::File& soundfont);

// fluid-soundfont-gm
juce::File fluidR3Soundfont();
// musescore-general-soundfont-small (compressed samples: needs a fluidsynth
// built with libsndfile's Ogg Vorbis, as Debian's is)
juce::File museScoreGeneralLiteSoundfont();
// csound-soundfont: a third set, on which no threshold of the analyser was set
juce::File csoundGeneralMidiSoundfont();
} // namespace SoundfontNotes
