/*
 * Builds and tears down the player processor and answers the host's fixed questions about it. The
 * constructor sets up a stereo input and output, the parameter tree and the audio formats, then
 * starts the reader thread. The destructor undoes this in an order that lets a running read end
 * before the source it reads is freed. A load posted elsewhere with triggerAsyncUpdate actually
 * runs in handleAsyncUpdate.
 */
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "platform/CompressedAudioFormats.h"
#include "platform/ThreadStopping.h"

CantrelPlayerAudioProcessor::CantrelPlayerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    registerCantrelPlayerAudioFormats (formatManager);
    readerThread.startThread();
}

CantrelPlayerAudioProcessor::~CantrelPlayerAudioProcessor()
{
    // Drops any load still posted, so handleAsyncUpdate cannot open a new source once teardown has
    // begun.
    cancelPendingUpdate();

    // Asked first, so that a read under way ends early: detaching the source
    // below waits for the reader to leave it.
    readerThread.signalThreadShouldExit();
    // stop takes the audio lock, so it also waits for any block being rendered.
    stop();

    {
        const juce::ScopedLock sl (audioLock);
        // The transport lets go of the source before readerSource frees it, so nothing is left
        // pointing at a freed source.
        transport.setSource (nullptr);
        readerSource.reset();
    }

    // Last, because once the source is detached no read goes through this thread any more.
    ThreadStopping::stopWithoutForce (readerThread, 2000);
}

const juce::String CantrelPlayerAudioProcessor::getName() const { return "Cantrel Player"; }
double CantrelPlayerAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool CantrelPlayerAudioProcessor::acceptsMidi() const { return false; }
bool CantrelPlayerAudioProcessor::producesMidi() const { return false; }
bool CantrelPlayerAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* CantrelPlayerAudioProcessor::createEditor()
{
    return new CantrelPlayerAudioProcessorEditor (*this);
}

bool CantrelPlayerAudioProcessor::hasEditor() const { return true; }
int CantrelPlayerAudioProcessor::getNumPrograms() { return 1; }
int CantrelPlayerAudioProcessor::getCurrentProgram() { return 0; }
void CantrelPlayerAudioProcessor::setCurrentProgram (int) {}

const juce::String CantrelPlayerAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void CantrelPlayerAudioProcessor::changeProgramName (int, const juce::String&) {}

// Only a stereo output is accepted; the input may be stereo or switched off.
bool CantrelPlayerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || input == juce::AudioChannelSet::stereo();
}

void CantrelPlayerAudioProcessor::handleAsyncUpdate()
{
    // Opens the song posted by triggerAsyncUpdate here, rather than in the call that asked for it.
    loadCurrentSource();
}

// The toolkit's plug-in factory: the standalone holder creates the processor here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CantrelPlayerAudioProcessor();
}
