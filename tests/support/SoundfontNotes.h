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
// timgm6mb-soundfont
juce::File timGm6mbSoundfont();

// Notes played with their own timing, overlapping as on an instrument whose
// strings ring on, each with its own pitch-wheel curve (bend range ±12
// semitones): the wheel holds each point's cents from that many seconds after
// the note's start until the next point.
struct PlayedNote
{
    int program = 0;
    int midiNote = 60;
    double onSeconds = 0.0;
    double offSeconds = 0.0;
    std::vector<std::pair<double, double>> bendCents; // (seconds after on, cents)
};

// A sample set: a General MIDI soundfont played by fluidsynth, or, when
// freepats is true, the freepats patches played by timidity.
struct SampleSet
{
    const char* name;
    juce::File soundfont;
    bool freepats = false;
};

// Renders the notes at the given rate into folder (dry: no reverb or
// chorus), lasting totalSeconds.
Rendering renderPlayed (const std::vector<PlayedNote>& notes, double totalSeconds, double sampleRate,
                        const juce::File& folder, const SampleSet& set);
} // namespace SoundfontNotes
