#include "PluginProcessor.h"
#include "StateBlockText.h"
#include "StateValues.h"

#include <cmath>
#include <set>

using namespace CantrelStateValues;

namespace
{
const juce::Identifier libraryType ("LIBRARY");
const juce::Identifier songType ("SONG");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

juce::ValueTree songToTree (const CantrelLibrary::Song& song)
{
    juce::ValueTree tree (songType);
    tree.setProperty ("path", song.file.getFullPathName(), nullptr);
    tree.setProperty ("title", song.title, nullptr);
    tree.setProperty ("duration", song.duration, nullptr);
    tree.setProperty ("volumeDb", (double) song.volumeDb, nullptr);
    tree.setProperty ("baseSpeed", (double) song.baseSpeed, nullptr);
    tree.setProperty ("pitchSemitones", song.pitchSemitones, nullptr);
    tree.setProperty ("halfSpeed", song.halfSpeed, nullptr);
    tree.setProperty ("managedCopy", song.managedCopy, nullptr);
    tree.setProperty ("tuningAnalysed", song.tuningAnalysed, nullptr);
    tree.setProperty ("detectedCents", (double) song.detectedCents, nullptr);
    tree.setProperty ("tunedSpeed", (double) song.tunedSpeed, nullptr);
    tree.setProperty ("suggestedPitch", song.suggestedPitch, nullptr);
    tree.setProperty ("confidence", song.confidence, nullptr);
    return tree;
}

juce::ValueTree libraryToTree (const CantrelLibrary::Library& library)
{
    juce::ValueTree tree (libraryType);
    tree.setProperty ("name", library.name, nullptr);
    tree.setProperty ("selectedSongIndex", library.selectedSongIndex, nullptr);

    for (const auto& song : library.songs)
        tree.appendChild (songToTree (song), nullptr);

    return tree;
}

// A hostile document can repeat an attribute. Readers take the first value
// but the toolkit's XML writer keeps the last, so a save would bring back a
// value that the restore ignored; only the first is kept.
void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
{
    const auto count = tree.getNumProperties();
    std::set<juce::Identifier> seen;
    bool repeated = false;

    for (int i = 0; i < count && ! repeated; ++i)
        repeated = ! seen.insert (tree.getPropertyName (i)).second;

    if (repeated)
    {
        juce::NamedValueSet firstValues;
        for (int i = 0; i < count; ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (! firstValues.contains (name))
                firstValues.set (name, tree.getProperty (name));
        }

        tree.removeAllProperties (nullptr);
        for (const auto& property : firstValues)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}

// Makes a restored tree fit to drive the parameters. The toolkit takes a
// parameter's value from any child whose "id" names it, but the writer
// replaces LIBRARY and SONG children, so a value hidden there would not
// survive the next save; those children are therefore not parameter carriers.
// A value that is not finite counts as absent, so the parameter takes its
// default instead of a NaN that its range would let through.
void prepareParameterChildren (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        if (child.hasType (libraryType) || child.hasType (songType))
        {
            child.removeProperty (idProperty, nullptr);
            continue;
        }

        if (parameters.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            continue;

        if (const auto* value = child.getPropertyPointer (valueProperty))
            if (! std::isfinite ((float) (double) *value))
                child.removeProperty (valueProperty, nullptr);
    }
}

bool hasChildWithId (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.getProperty (idProperty).toString() == id)
            return true;

    return false;
}

// The toolkit gives a parameter without a child its default; a restore keeps
// the current value instead, so the state names it with that value.
void keepValuesOfParametersWithoutChild (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : { "songVolume", "baseSpeed", "halfSpeed", "muteSong" })
    {
        if (hasChildWithId (state, id))
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
        state.appendChild (child, nullptr);
    }
}
// The toolkit rewrites a parameter's stored text only when the parameter
// changes, so text that its range or step altered (or that merely reads as the
// same number) can outlive a restore, and what a save writes would depend on
// the processor's history. Every element naming a parameter gets its value.
void writeParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        const auto id = child.getProperty (idProperty).toString();
        if (parameters.getParameter (id) != nullptr)
            child.setProperty (valueProperty, (double) parameters.getRawParameterValue (id)->load(), nullptr);
    }
}
} // namespace

void CantrelPlayerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    syncCurrentSongFromParameters();

    auto state = parameters.copyState();
    writeParameterValues (state, parameters);
    state.setProperty ("loopEnabled", loopEnabled.load(), nullptr);
    state.setProperty ("loopStartSeconds", loopStartSeconds.load(), nullptr);
    state.setProperty ("loopEndSeconds", loopEndSeconds.load(), nullptr);
    state.setProperty ("tunerTrayOpen", tunerTrayOpen.load(), nullptr);
    state.setProperty ("tunerReferenceA", (double) tunerReferenceA.load(), nullptr);

    {
        const juce::ScopedLock sl (libraryLock);
        auto& active = library.libraries[(size_t) library.activeLibrary];

        // Saving fixes a missing selection for good; the current song index
        // follows it so the two never disagree.
        active.selectedSongIndex = active.songs.empty()
                                       ? -1
                                       : juce::jlimit (0, (int) active.songs.size() - 1, currentSongIndex.load());
        currentSongIndex = active.selectedSongIndex;

        for (int i = state.getNumChildren(); --i >= 0;)
        {
            const auto child = state.getChild (i);
            if (child.hasType (libraryType) || child.hasType (songType))
                state.removeChild (i, nullptr);
        }

        state.setProperty ("activeLibrary", active.name, nullptr);
        state.setProperty ("currentSongIndex", active.selectedSongIndex, nullptr);

        for (const auto& entry : library.libraries)
            state.appendChild (libraryToTree (entry), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CantrelPlayerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto readable = CantrelStateBlockText::readableBlock (data, sizeInBytes);
    if (readable.isEmpty())
        return;

    const auto xml = getXmlFromBinary (readable.getData(), (int) readable.getSize());
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid() || ! state.hasType (parameters.state.getType()))
        return;

    keepFirstOfRepeatedProperties (state);
    prepareParameterChildren (state, parameters);
    const bool hasPitch = hasChildWithId (state, "pitchSemitones");
    keepValuesOfParametersWithoutChild (state, parameters);

    parameters.replaceState (state);

    if (! hasPitch)
        if (auto* pitch = parameters.getParameter ("pitchSemitones"))
            pitch->setValueNotifyingHost (pitch->convertTo0to1 (0.0f));

    {
        const juce::ScopedLock sl (libraryLock);
        library.readState (state);
        currentSongIndex = library.libraries[(size_t) library.activeLibrary].selectedSongIndex;
    }

    double maxDuration = 0.0;
    {
        const juce::ScopedLock sl (libraryLock);
        maxDuration = juce::jmax (library.getSelectedSong().duration, 0.0);
    }

    auto start = finiteDoubleOr (state, "loopStartSeconds", 0.0);
    start = start < 0.0 ? 0.0 : juce::jmin (start, maxDuration);

    auto end = finiteDoubleOr (state, "loopEndSeconds", maxDuration);
    end = end < start ? start : juce::jmin (end, maxDuration);

    loopStartSeconds = start;
    loopEndSeconds = end;
    loopEnabled = end > start && boolOr (state, "loopEnabled", false);

    tunerTrayOpen = boolOr (state, "tunerTrayOpen", false);
    tunerReferenceA = juce::jlimit (430.0f, 450.0f, finiteFloatOr (state, "tunerReferenceA", 440.0f));

    syncCurrentSongFromParameters();

    ++libraryVersion;
    postLoad();
}
