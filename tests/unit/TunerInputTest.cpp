/*
 * Checks how the standalone tuner picks its audio devices and switches to them. chooseTunerDevices
 * is a pure decision over a device state and whether the input is to be opened or closed,
 * returning whether anything changes and the output and input names. makeTunerDeviceSetup turns a
 * choice into a device setup. prepareCantrelPlayerStandaloneInput drives a host through muting,
 * reading state, storing a preferred input and applying a setup, in an order the fake host
 * records, and ignores calls made while a change is being applied.
 */
#include "engine/StandaloneTunerInput.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Sets bits 0 to count-1; a count of 0 or less gives an empty set, which stands for a device with
// no active channels.
juce::BigInteger channels (int count)
{
    juce::BigInteger bits;
    if (count > 0)
        bits.setRange (0, count, true);
    return bits;
}

// outCount and inCount are the active channel counts; the default indices may fall outside the
// name lists; change, output and input are the expected decision.
struct ChoiceCase
{
    const char* label;
    bool enable;
    juce::String setupOutput, setupInput;
    int outCount, inCount;
    juce::StringArray outputs, inputs;
    int defaultOutput, defaultInput;
    juce::String preferred;

    bool change;
    juce::String output, input;
};

// Lets test output print a case by its label.
std::ostream& operator<< (std::ostream& os, const ChoiceCase& c) { return os << c.label; }

// "Combo" is in both lists, a device that plays and records.
const juce::StringArray outs { "Speakers", "Combo", "Headphones" };
const juce::StringArray ins { "Mic", "Combo" };

// Example: output Combo with no input opens Combo as input; with preferred "Mic" present Mic wins;
// "mic" fails to match, so default index 1 gives Combo; default index 7 out of range falls back to
// the first input, Mic.
const ChoiceCase choiceCases[] = {
    { "openingUsesOutputDeviceThatAlsoRecords", true, "Combo", "", 2, 0, outs, ins, 0, 0, "",
      true, "Combo", "Combo" },
    { "openingPrefersPreferredInputOverOutputWithInputs", true, "Combo", "", 2, 0, outs, ins, 0, 1, "Mic",
      true, "Combo", "Mic" },
    { "openingKeepsOpenListedInputWithoutChange", true, "Speakers", "Mic", 2, 2, outs, ins, 0, 0, "Combo",
      false, "", "" },
    { "openingReplacesInputNamedButNotActive", true, "Speakers", "Mic", 2, 0, outs, ins, 0, 1, "",
      true, "Speakers", "Combo" },
    { "openingReopensSameInputWhenItHasNoChannels", true, "Speakers", "Mic", 2, 0, outs, ins, 0, 0, "Mic",
      true, "Speakers", "Mic" },
    { "openingFallsBackToDefaultInput", true, "Speakers", "", 2, 0, outs, ins, 0, 1, "Gone",
      true, "Speakers", "Combo" },
    { "openingDefaultInputOutOfRangeTakesFirst", true, "Speakers", "", 2, 0, outs, ins, 0, 7, "",
      true, "Speakers", "Mic" },
    { "openingPreferredMatchIsCaseSensitive", true, "Speakers", "", 2, 0, outs, ins, 0, 1, "mic",
      true, "Speakers", "Combo" },
    { "openingWithNoInputsAndActiveOutputChangesNothing", true, "Speakers", "", 2, 0, outs, {}, 0, 0, "Mic",
      false, "", "" },
    { "openingWithNoInputsReopensInactiveOutput", true, "Speakers", "", 0, 0, outs, {}, 0, 0, "",
      true, "Speakers", "" },
    { "openingWithoutOutputTakesInputDeviceThatPlays", true, "", "Combo", 0, 2, outs, ins, 0, 0, "",
      true, "Combo", "Combo" },
    { "openingWithoutOutputTakesDefaultOutput", true, "", "", 0, 0, outs, ins, 2, 0, "",
      true, "Headphones", "Mic" },
    { "defaultOutputOutOfRangeTakesFirst", true, "", "", 0, 0, outs, ins, -1, 0, "",
      true, "Speakers", "Mic" },
    { "outputGoneChangesNothing", true, "Unplugged", "", 2, 0, outs, ins, 0, 0, "Mic",
      false, "", "" },
    { "noOutputsAtAllChangesNothing", true, "", "", 0, 0, {}, ins, 0, 0, "",
      false, "", "" },
    { "closingDropsInputKeepsOutput", false, "Combo", "Combo", 2, 2, outs, ins, 0, 0, "",
      true, "Combo", "" },
    { "closingDropsNamedInputWithoutChannels", false, "Speakers", "Mic", 2, 0, outs, ins, 0, 0, "",
      true, "Speakers", "" },
    { "closingWhenInputAlreadyOffChangesNothing", false, "Speakers", "", 2, 0, outs, ins, 0, 0, "Mic",
      false, "", "" },
    { "closingReopensInactiveOutput", false, "Speakers", "", 0, 0, outs, ins, 0, 0, "",
      true, "Speakers", "" },
    { "closingWithoutOutputIgnoresInputDevice", false, "", "Combo", 0, 2, outs, ins, 2, 0, "",
      true, "Headphones", "" },
    { "closingWithOutputGoneChangesNothing", false, "Unplugged", "Mic", 2, 2, outs, ins, 0, 0, "",
      false, "", "" },
};

class TunerInputChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P (TunerInputChoiceTable, ChoosesDevices)
{
    const auto& c = GetParam();
    TunerDeviceState state;
    state.setup.outputDeviceName = c.setupOutput;
    state.setup.inputDeviceName = c.setupInput;
    state.setup.outputChannels = channels (c.outCount);
    state.setup.inputChannels = channels (c.inCount);
    state.outputNames = c.outputs;
    state.inputNames = c.inputs;
    state.defaultOutputIndex = c.defaultOutput;
    state.defaultInputIndex = c.defaultInput;
    state.preferredInput = c.preferred;

    const auto choice = chooseTunerDevices (state, c.enable);
    // The device names are only compared when a change is expected, since a no-change choice
    // carries none to check.
    EXPECT_EQ (choice.change, c.change);

    if (c.change)
    {
        EXPECT_EQ (choice.output, c.output);
        EXPECT_EQ (choice.input, c.input);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, TunerInputChoiceTable, ::testing::ValuesIn (choiceCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (TunerInputSetup, AsksForFirstTwoChannelsAndLetsTheManagerPickRates)
{
    juce::AudioDeviceManager::AudioDeviceSetup current;
    current.sampleRate = 48000;
    current.bufferSize = 256;
    current.useDefaultInputChannels = true;
    current.useDefaultOutputChannels = true;
    current.outputChannels = channels (6);
    current.inputChannels = channels (4);

    // A rate and buffer size of 0 leave their choice to the device manager; channels are set to
    // exactly the first two instead of the defaults, even from six and four.
    const auto on = makeTunerDeviceSetup (current, { true, "Out", "In" });
    EXPECT_EQ (on.outputDeviceName, "Out");
    EXPECT_EQ (on.inputDeviceName, "In");
    EXPECT_EQ (on.sampleRate, 0.0);
    EXPECT_EQ (on.bufferSize, 0);
    EXPECT_FALSE (on.useDefaultInputChannels);
    EXPECT_FALSE (on.useDefaultOutputChannels);
    EXPECT_EQ (on.outputChannels, channels (2));
    EXPECT_EQ (on.inputChannels, channels (2));

    // An empty input name gives an empty input channel set while the output keeps two channels.
    const auto off = makeTunerDeviceSetup (current, { true, "Out", "" });
    EXPECT_EQ (off.inputDeviceName, "");
    EXPECT_TRUE (off.inputChannels.isZero());
    EXPECT_EQ (off.outputChannels, channels (2));
}

// Records what a switch does to its host.
class FakeTunerHost final : public TunerInputHost
{
public:
    // Left empty, readDeviceState returns nothing, which the switch treats as no device type to
    // work with.
    std::optional<TunerDeviceState> state;
    // A non-empty string makes applySetup report a refusal.
    juce::String applyError;
    // Runs inside applySetup, after the call is recorded, so a test can re-enter the switch
    // mid-change.
    std::function<void()> duringApply;

    std::vector<bool> muteCalls;
    std::vector<juce::String> storedPreferred;
    std::vector<juce::AudioDeviceManager::AudioDeviceSetup> applied;
    // Holds every host call in order, so tests can check the sequence across different methods.
    std::vector<std::string> events;

    void setInputMuted (bool muted) override
    {
        muteCalls.push_back (muted);
        events.push_back (muted ? "mute" : "unmute");
    }

    std::optional<TunerDeviceState> readDeviceState() override { return state; }

    void storePreferredInput (const juce::String& name) override
    {
        storedPreferred.push_back (name);
        events.push_back ("store");
    }

    juce::String applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup) override
    {
        applied.push_back (setup);
        events.push_back ("apply");
        if (duringApply)
            duringApply();
        return applyError;
    }
};

// Combo is the active output with two channels and no input, so opening picks Combo as input, as
// in the first table case.
TunerDeviceState comboOutputOnly()
{
    TunerDeviceState s;
    s.setup.outputDeviceName = "Combo";
    s.setup.outputChannels = channels (2);
    s.outputNames = outs;
    s.inputNames = ins;
    return s;
}

TEST (TunerInputSwitch, OpeningStoresPreferredBeforeChangeAndUnmutes)
{
    FakeTunerHost host;
    host.state = comboOutputOnly();

    prepareCantrelPlayerStandaloneInput (true, &host);

    // Muting is set before anything else, the preferred input is stored before the change, and
    // muting is set again once the change succeeds.
    EXPECT_EQ (host.events, (std::vector<std::string> { "unmute", "store", "apply", "unmute" }));
    ASSERT_EQ (host.applied.size(), 1u);
    EXPECT_EQ (host.applied[0].inputDeviceName, "Combo");
    EXPECT_EQ (host.storedPreferred, (std::vector<juce::String> { "Combo" }));
}

TEST (TunerInputSwitch, RefusedChangeKeepsPreferredAndSetsMutingOnce)
{
    FakeTunerHost host;
    host.state = comboOutputOnly();
    host.applyError = "device busy";

    prepareCantrelPlayerStandaloneInput (true, &host);

    // After a refused change, the sequence ends at apply with no second muting call.
    EXPECT_EQ (host.events, (std::vector<std::string> { "unmute", "store", "apply" }));
}

TEST (TunerInputSwitch, ClosingMutesAndDropsInputWithoutStoring)
{
    FakeTunerHost host;
    host.state = comboOutputOnly();
    host.state->setup.inputDeviceName = "Mic";
    host.state->setup.inputChannels = channels (2);

    prepareCantrelPlayerStandaloneInput (false, &host);

    // Closing stores no preferred input; it applies Combo as output with no input device and no
    // input channels.
    EXPECT_EQ (host.events, (std::vector<std::string> { "mute", "apply", "mute" }));
    ASSERT_EQ (host.applied.size(), 1u);
    EXPECT_EQ (host.applied[0].outputDeviceName, "Combo");
    EXPECT_TRUE (host.applied[0].inputDeviceName.isEmpty());
    EXPECT_TRUE (host.applied[0].inputChannels.isZero());
}

TEST (TunerInputSwitch, NoDeviceTypeOrNoChangeOnlySetsMuting)
{
    FakeTunerHost noType;
    prepareCantrelPlayerStandaloneInput (true, &noType);
    // With no device state, only the muting call is made.
    EXPECT_EQ (noType.events, (std::vector<std::string> { "unmute" }));

    FakeTunerHost alreadyOpen;
    alreadyOpen.state = comboOutputOnly();
    alreadyOpen.state->setup.inputDeviceName = "Mic";
    // Mic is already open with one channel, so opening needs no change.
    alreadyOpen.state->setup.inputChannels = channels (1);
    prepareCantrelPlayerStandaloneInput (true, &alreadyOpen);
    EXPECT_EQ (alreadyOpen.events, (std::vector<std::string> { "unmute" }));
}

TEST (TunerInputSwitch, OutsideTheStandaloneApplicationDoesNothingAndStaysUsable)
{
    // No host here: in a test process there is no standalone window either.
    prepareCantrelPlayerStandaloneInput (true);
    prepareCantrelPlayerStandaloneInput (false, nullptr);

    FakeTunerHost host;
    host.state = comboOutputOnly();
    prepareCantrelPlayerStandaloneInput (true, &host);
    // After the host-less calls, a call with a host still applies once.
    EXPECT_EQ (host.applied.size(), 1u);
}

TEST (TunerInputSwitch, CallDuringDeviceChangeIsIgnored)
{
    FakeTunerHost inner;
    inner.state = comboOutputOnly();

    FakeTunerHost outer;
    outer.state = comboOutputOnly();
    int nested = 0;
    // The first apply on outer makes a closing call on inner and an opening call on outer, both
    // while a change is underway.
    outer.duringApply = [&]
    {
        // Once only, so that a missing guard fails here instead of recursing.
        if (nested++ > 0)
            return;
        prepareCantrelPlayerStandaloneInput (false, &inner);
        prepareCantrelPlayerStandaloneInput (true, &outer);
    };

    prepareCantrelPlayerStandaloneInput (true, &outer);

    // Neither nested call reached a host: inner saw nothing and outer applied only once.
    EXPECT_TRUE (inner.events.empty());
    EXPECT_EQ (outer.applied.size(), 1u);

    // The guard is released afterwards.
    prepareCantrelPlayerStandaloneInput (true, &inner);
    // With the guard released, inner now applies its change.
    EXPECT_EQ (inner.applied.size(), 1u);
}
} // namespace
