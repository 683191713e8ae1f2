/*
 * Places the editor's controls at fixed pixel positions and paints everything that isn't a
 * control: the background, the header, tuning, readout and loop panels, their captions, the ambrel
 * frame and the corner wordmark. Painting runs back to front, so each panel is filled before its
 * text and the frame before the patch over it. The half-speed line is the one painted part that
 * depends on state, and it reads two parameters from the processor on every paint.
 */
#include "PluginEditor.h"
#include "EditorStyle.h"
#include "LibraryNameBox.h"
#include "SongListBox.h"

using namespace CantrelEditorStyle;

// Fixed pixel layout for the 900-pixel-wide window; nothing scales. Only the
// frame, the corner wordmark and the tray follow the height.
void CantrelPlayerAudioProcessorEditor::resized()
{
    // Every row ends at x 846, for example 708 + 138 for the library box, 54 + 792 for the song
    // list and 164 + 682 for the position slider.
    deleteLibraryButton.setBounds (628, 40, 36, 36);
    newLibraryButton.setBounds (668, 40, 36, 36);
    libraryBox->setBounds (708, 40, 138, 36);
    songCountLabel.setBounds (690, 120, 156, 20);
    songList->setBounds (54, 146, 792, 112);
    previousSongButton.setBounds (54, 270, 38, 38);
    nextSongButton.setBounds (98, 270, 38, 38);
    addSongButton.setBounds (570, 270, 132, 38);
    removeSongButton.setBounds (712, 270, 134, 38);
    playButton.setComponentID ("play-button");
    playButton.setBounds (54, 328, 120, 38);
    stopButton.setBounds (184, 328, 104, 38);
    halfSpeedButton.setBounds (298, 328, 116, 38);
    timeLabel.setBounds (666, 328, 180, 38);
    volumeKnob.setBounds (58, 393, 92, 82);
    positionSlider.setBounds (164, 409, 682, 30);
    speedKnob.setBounds (56, 523, 168, 184);
    pitchKnob.setBounds (232, 523, 168, 184);
    tuneItButton.setBounds (416, 523, 188, 36);
    // The readouts sit 40 pixels apart, each 16 pixels under its caption painted at y 575, 615 and
    // 655.
    tuningReadout.setBounds (426, 591, 168, 16);
    suggestedPitchReadout.setBounds (426, 631, 168, 16);
    confidenceReadout.setBounds (426, 671, 168, 16);
    loopButton.setBounds (648, 517, 90, 34);
    setLoopStartButton.setBounds (648, 558, 92, 34);
    setLoopEndButton.setBounds (750, 558, 92, 34);
    loopReadout.setBounds (648, 603, 194, 34);

    layoutTunerChrome();
}

// Halves the base speed and keeps two decimals: a base of 100 gives "PLAYBACK 50.00%", and 90
// gives "PLAYBACK 45.00%".
juce::String CantrelPlayerAudioProcessorEditor::playbackLineText (float baseSpeed)
{
    return "PLAYBACK " + juce::String (baseSpeed * 0.5f, 2) + "%";
}

void CantrelPlayerAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Draws text in a float rectangle, shortening it with an ellipsis when it doesn't fit.
    const auto drawLine = [&g] (const juce::String& text, float x, float y, float width, float height,
                                juce::Justification justification)
    {
        g.drawText (text, juce::Rectangle<float> (x, y, width, height), justification, true);
    };

    g.fillAll (black);

    g.setColour (darkAmbrel);
    g.fillRoundedRectangle (headerPanelBounds, 5.0f);

    if (creamWordmark != nullptr)
        creamWordmark->drawWithin (g, { 54.0f, 39.5f, 320.0f, 21.0f },
                                   juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setColour (juce::Colour (0xffead0b9));
    g.setFont (trackedFont (8.5f, false));
    drawLine ("ORVANE  /  KV-27  /  STEREO PRACTICE INSTRUMENT", 54, 69, 500, 14, juce::Justification::centredLeft);

    g.setColour (muted);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    drawLine ("CURRENT SONG", 54, 124, 400, 16, juce::Justification::centredLeft);
    drawLine ("SONG VOLUME", 54, 375, 100, 16, juce::Justification::centred);

    g.setColour (tuningPanel);
    g.fillRoundedRectangle (tuningPanelBounds, 5.0f);

    g.setColour (cream);
    g.setFont (trackedFont (8.5f, true));
    drawLine ("SPEED & PITCH", 58, 491, 160, 14, juce::Justification::centredLeft);

    const auto& parameters = audioProcessor.parameters;

    // The line appears only when the halfSpeed parameter exists and is at least 0.5; a missing
    // baseSpeed is taken as 100, which gives 50.00%.
    if (auto* halfSpeed = parameters.getRawParameterValue ("halfSpeed"); halfSpeed != nullptr && halfSpeed->load() >= 0.5f)
    {
        const auto* baseSpeed = parameters.getRawParameterValue ("baseSpeed");
        g.setColour (brightAmbrel);
        drawLine (playbackLineText (baseSpeed != nullptr ? baseSpeed->load() : 100.0f),
                  416, 491, 188, 14, juce::Justification::centredRight);
    }

    g.setColour (muted);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    drawLine ("SPEED", 56, 507, 168, 14, juce::Justification::centred);
    drawLine ("PITCH", 232, 507, 168, 14, juce::Justification::centred);

    g.setColour (panel);
    g.fillRoundedRectangle ({ 416.0f, 567.0f, 188.0f, 140.0f }, 5.0f);

    g.setColour (muted);
    g.setFont (trackedFont (8.0f, true));
    drawLine ("TUNING", 426, 575, 168, 14, juce::Justification::centredLeft);
    drawLine ("SUGGESTED PITCH", 426, 615, 168, 14, juce::Justification::centredLeft);
    drawLine ("CONFIDENCE", 426, 655, 168, 14, juce::Justification::centredLeft);

    g.setColour (loopPanel);
    g.fillRoundedRectangle (loopPanelBounds, 5.0f);

    g.setColour (cream);
    g.setFont (trackedFont (8.5f, true));
    drawLine ("LOOP", 648, 494, 100, 14, juce::Justification::centredLeft);

    g.setColour (ambrel);
    // Inset by 10.5 so the 3-pixel stroke covers pixels 9 to 12 from each edge; at a 900-pixel
    // width the frame is 879 wide, and jmax keeps a tiny window from producing a negative size.
    g.drawRoundedRectangle ({ 10.5f, 10.5f, juce::jmax (w - 21.0f, 0.0f), juce::jmax (h - 21.0f, 0.0f) }, 5.0f, 3.0f);

    if (ambrelWordmark != nullptr)
    {
        // The patch breaks the frame's bottom edge behind the corner wordmark.
        g.setColour (black);
        // The frame's bottom stroke spans h - 12 to h - 9, and this black patch covers h - 22 to h
        // - 8 between x w - 162 and w - 23, so the frame is broken there.
        g.fillRect (juce::Rectangle<float> (w - 162.0f, h - 22.0f, 139.0f, 14.0f));
        ambrelWordmark->drawWithin (g, { w - 152.0f, h - 20.5f, 117.7f, 11.2f },
                                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid, 1.0f);
    }
}
