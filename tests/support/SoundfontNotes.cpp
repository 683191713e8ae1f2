/*
 * Turns note lists into a single-track MIDI file at 1920 ticks per second. An external
 * synthesiser, fluidsynth with a soundfont or timidity with freepats, renders it to a WAV that is
 * read back into per-channel sample vectors. render spaces notes evenly after a 0.5 s lead-in on
 * one channel. renderPlayed places notes at given times, each on its own channel with a ±12
 * semitone bend range and timed bend points. Failures come back as text in the result's error,
 * with the tool's output where there is any.
 */
#include "SoundfontNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace SoundfontNotes
{
namespace
{
constexpr int ticksPerQuarter = 960;
// The 500000 µs-per-quarter tempo event written at tick 0 is 120 bpm: two quarters, or 1920 ticks,
// per second.
constexpr double ticksPerSecond = ticksPerQuarter * 2.0; // 120 beats per minute
constexpr int channel = 1;
constexpr int renderTimeoutMs = 180000;
constexpr double leadInSeconds = 0.5;

// For example, index 3 with 1.5 s slots starts at 0.5 + 4.5 = 5.0 s.
double noteOnSeconds (size_t index, double slotSeconds) { return leadInSeconds + (double) index * slotSeconds; }

// Rounded to whole ticks, so 5.0 s becomes 9600.
double ticksAt (double seconds) { return std::round (seconds * ticksPerSecond); }

bool writeTrack (juce::MidiMessageSequence& track, const juce::File& file)
{
    // Links each note-on to its note-off before writing.
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);

    file.deleteFile();
    juce::FileOutputStream out (file);
    // Written as MIDI format 1 holding the single track.
    return out.openedOk() && midi.writeTo (out, 1);
}

bool writeMidiFile (const std::vector<Note>& notes, double holdSeconds, double slotSeconds, const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const double on = ticksAt (noteOnSeconds (i, slotSeconds));
        // A note's own hold is used when it is positive; otherwise the shared holdSeconds.
        const double off = ticksAt (noteOnSeconds (i, slotSeconds) + (note.holdSeconds > 0.0 ? note.holdSeconds : holdSeconds));

        // Centre 8192, ±8192 spans the default bend range of ±200 cents.
        const int wheel = juce::jlimit (0, 16383, 8192 + (int) std::lround (note.bendCents / 200.0 * 8192.0));

        // Program, wheel and note-on share one tick. For example, +50 cents gives a wheel of 8192
        // + 2048 = 10240; +200 cents would give 16384 and is clamped to 16383.
        track.addEvent (juce::MidiMessage::programChange (channel, note.program), on);
        track.addEvent (juce::MidiMessage::pitchWheel (channel, wheel), on);
        track.addEvent (juce::MidiMessage::noteOn (channel, note.midiNote, (juce::uint8) 100), on);
        track.addEvent (juce::MidiMessage::noteOff (channel, note.midiNote), off);
    }

    // The track ends one slot after the last note starts: 3 notes with 1 s slots end at 3.5 s.
    track.addEvent (juce::MidiMessage::endOfTrack(), ticksAt (noteOnSeconds (notes.size(), slotSeconds)));
    return writeTrack (track, file);
}
} // namespace

// Fixed system paths; whether each file exists is checked only when synthesising.
juce::File fluidR3Soundfont() { return juce::File ("/usr/share/sounds/sf2/FluidR3_GM.sf2"); }

juce::File museScoreGeneralLiteSoundfont() { return juce::File ("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"); }

juce::File csoundGeneralMidiSoundfont() { return juce::File ("/usr/share/sounds/sf2/sf_GMbank.sf2"); }

juce::File timGm6mbSoundfont() { return juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2"); }

namespace
{
// Runs the synthesiser on the MIDI file and reads back what it wrote.
Rendering synthesise (const juce::File& midiFile, double sampleRate, const juce::File& folder, const SampleSet& set)
{
    Rendering result;
    const auto wavFile = folder.getChildFile ("notes.wav");
    juce::StringArray command;

    // freepats selects timidity with its system config; otherwise fluidsynth runs with the set's
    // soundfont.
    if (set.freepats)
    {
        const juce::File config ("/etc/timidity/freepats.cfg");
        if (! config.existsAsFile())
        {
            result.error = "freepats for timidity is missing";
            return result;
        }
        // -Ow: RIFF WAVE; reverb and chorus off, as for fluidsynth; the silence
        // before the first note kept, so that every note starts where it was written.
        command = { "timidity", "-c", config.getFullPathName(), "-Ow", "-s", juce::String (sampleRate, 0),
                    "-EFreverb=0", "-EFchorus=0", "--preserve-silence", "-o", wavFile.getFullPathName(), midiFile.getFullPathName() };
    }
    else
    {
        if (! set.soundfont.existsAsFile())
        {
            result.error = "the General MIDI soundfont " + set.soundfont.getFullPathName() + " is missing";
            return result;
        }
        // -n -i: no MIDI input, no shell; -R 0 -C 0: dry, since chorus detunes;
        // 32-bit float samples so that nothing clips.
        command = { "fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "1.0",
                    "-r", juce::String (sampleRate, 0), "-T", "wav", "-O", "float",
                    "-F", wavFile.getFullPathName(), set.soundfont.getFullPathName(), midiFile.getFullPathName() };
    }

    juce::ChildProcess process;

    // Output is captured so that a failure can report it.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.error = command[0] + " could not be started (is it installed?)";
        return result;
    }

    // Reads until the tool closes its output, so the wait below mostly collects the exit code,
    // with a 180 s limit.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (renderTimeoutMs))
    {
        process.kill();
        result.error = command[0] + " did not finish";
        return result;
    }

    // A zero exit without a WAV file still counts as a failure.
    if (process.getExitCode() != 0 || ! wavFile.existsAsFile())
    {
        result.error = command[0] + " failed (exit code " + juce::String (process.getExitCode()) + "): " + output;
        return result;
    }

    juce::WavAudioFormat wav;
    // The reader takes over the stream and deletes it if the file cannot be parsed.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1)
    {
        result.error = command[0] + " wrote no readable audio: " + output;
        return result;
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    // The rate reported is the one stored in the file.
    result.sampleRate = reader->sampleRate;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        result.channels.emplace_back (audio.getReadPointer (ch), audio.getReadPointer (ch) + audio.getNumSamples());

    return result;
}

// Each note on its own channel (never the drums'), so that its wheel bends it alone.
int channelOf (size_t index)
{
    // index % 15 cycles over 15 channels, skipping 0-based 9, the drum channel. Index 8 gets
    // channel 9, index 9 gets 11, and index 15 gets channel 1 again.
    const int c = (int) (index % 15);
    return 1 + (c >= 9 ? c + 1 : c);
}

bool writePlayedMidiFile (const std::vector<PlayedNote>& notes, double totalSeconds, const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    // Bend range ±12 semitones on every channel used (registered parameter 0).
    for (size_t c = 0; c < juce::jmin ((size_t) 15, notes.size()); ++c)
    {
        const int ch = channelOf (c);
        // Controllers 101/100 = 0 select registered parameter 0, data entry 6/38 sets it to 12
        // semitones and 0 cents, and 127/127 then deselects it so later data entries leave it
        // alone.
        for (const auto& [controller, value] : { std::pair { 101, 0 }, { 100, 0 }, { 6, 12 }, { 38, 0 }, { 101, 127 }, { 100, 127 } })
            track.addEvent (juce::MidiMessage::controllerEvent (ch, controller, value), 0.0);
    }

    // Maps ±1200 cents onto the wheel: +600 cents gives 8192 + 4096 = 12288.
    const auto wheelFor = [] (double cents) { return juce::jlimit (0, 16383, 8192 + (int) std::lround (cents / 1200.0 * 8192.0)); };

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const int ch = channelOf (i);
        const double on = ticksAt (note.onSeconds);

        track.addEvent (juce::MidiMessage::programChange (ch, note.program), on);
        // The wheel at note-on takes the first bend point's value when that point is at time 0 or
        // earlier; otherwise it is centred.
        track.addEvent (juce::MidiMessage::pitchWheel (ch, wheelFor (note.bendCents.empty() || note.bendCents.front().first > 0.0
                                                                         ? 0.0 : note.bendCents.front().second)), on);
        track.addEvent (juce::MidiMessage::noteOn (ch, note.midiNote, (juce::uint8) 100), on);
        // Bend point times are offsets from the note's start, while offSeconds is absolute.
        for (const auto& [seconds, cents] : note.bendCents)
            if (seconds > 0.0)
                track.addEvent (juce::MidiMessage::pitchWheel (ch, wheelFor (cents)), ticksAt (note.onSeconds + seconds));
        track.addEvent (juce::MidiMessage::noteOff (ch, note.midiNote), ticksAt (note.offSeconds));
    }

    track.addEvent (juce::MidiMessage::endOfTrack(), ticksAt (totalSeconds));
    // Events from notes on different channels interleave, so the track is put back in time order.
    track.sort();
    return writeTrack (track, file);
}
} // namespace

Rendering render (const std::vector<Note>& notes, double holdSeconds, double slotSeconds, double sampleRate,
                  const juce::File& folder, const juce::File& soundfont)
{
    const auto midiFile = folder.getChildFile ("notes.mid");

    if (! writeMidiFile (notes, holdSeconds, slotSeconds, midiFile))
        return { "could not write " + midiFile.getFullPathName() };

    auto result = synthesise (midiFile, sampleRate, folder, { "", soundfont });
    // noteOnSeconds lists each note's start in the given order, and only when synthesis succeeded.
    if (result.error.isEmpty())
        for (size_t i = 0; i < notes.size(); ++i)
            result.noteOnSeconds.push_back (noteOnSeconds (i, slotSeconds));

    return result;
}

Rendering renderPlayed (const std::vector<PlayedNote>& notes, double totalSeconds, double sampleRate,
                        const juce::File& folder, const SampleSet& set)
{
    const auto midiFile = folder.getChildFile ("played.mid");

    if (! writePlayedMidiFile (notes, totalSeconds, midiFile))
        return { "could not write " + midiFile.getFullPathName() };

    auto result = synthesise (midiFile, sampleRate, folder, set);
    if (result.error.isEmpty())
        for (const auto& note : notes)
            result.noteOnSeconds.push_back (note.onSeconds);

    return result;
}
} // namespace SoundfontNotes
