/*
 * Tests how the LED ring knob responds to clicks, double clicks, vertical drags and the wheel when
 * events arrive through a real window's peer. KnobOnScreen puts the knob (range -60 to 6 in 0.1
 * steps, starting at -60, with an 18-pixel value box below) into a bare desktop window. It keeps
 * its own clock, advanced 10 per mouse event and 50 per wheel step, so double-click detection
 * depends only on that clock and not on real time. Tests call the helpers in the order a person
 * would: move, press, drag, release.
 */
#include <gtest/gtest.h>

#include "controls/OrvaneLedRingControl.h"

using OrvaneControls::OrvaneLedRingControl;

// Mouse input reaches the knob the way the window system delivers it: through
// a real window's peer, so the toolkit's click counting, drag tracking and
// wheel handling all take part.
namespace
{
const juce::Colour accent (0xffb87333);

class KnobOnScreen
{
public:
    KnobOnScreen()
    {
        window.setSize (300, 400);
        knob.setRange (-60.0, 6.0, 0.1);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 78, 18);
        knob.setValue (-60.0, juce::dontSendNotification);
        window.addAndMakeVisible (knob);
        knob.setBounds (104, 300, 92, 82);

        window.addToDesktop (0);
        window.setVisible (true);
        // Starts every test with the pointer over the window but away from the knob.
        moveTo (window.getLocalBounds().getCentre().toFloat());
    }

    ~KnobOnScreen() { window.removeFromDesktop(); }

    juce::Point<float> knobCentre() const
    {
        // The ring's area is the knob's bounds minus the 18-pixel value box set just above;
        // valueBoxCentre takes that bottom strip instead.
        return knob.getBounds().toFloat().withTrimmedBottom (18.0f).getCentre();
    }

    juce::Point<float> valueBoxCentre() const
    {
        return knob.getBounds().toFloat().removeFromBottom (18.0f).getCentre();
    }

    // Returns the first Label child and throws rather than return null if there is none.
    juce::Label& valueBox()
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::logic_error ("knob without value box");
    }

    void moveTo (juce::Point<float> p)       { send (p, {}); }
    void press (juce::Point<float> p)        { send (p, juce::ModifierKeys::leftButtonModifier); }
    // Sends the same data as press; the peer treats a held button as a drag because the previous
    // event already had it down.
    void dragTo (juce::Point<float> p)       { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p)      { send (p, {}); }

    void click (juce::Point<float> p)
    {
        moveTo (p);
        press (p);
        release (p);
    }

    // Waits past the double-click interval, so the next click counts as new.
    void pauseLongerThanDoubleClick() { time += 2 * juce::MouseEvent::getDoubleClickTimeout(); }

    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        time += 50;
        // Goes through the peer like the other events, so the toolkit's own wheel handling takes
        // part.
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

    juce::Component window;
    OrvaneLedRingControl knob { accent, { 54.0f, 0.38f } };

private:
    juce::ComponentPeer& peer()
    {
        auto* p = window.getPeer();
        if (p == nullptr)
            throw std::logic_error ("window has no peer");
        return *p;
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 10;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// The label has an open text editor only while it is being edited.
bool editorIsOpen (juce::Label& box) { return box.getCurrentTextEditor() != nullptr; }
} // namespace

TEST (LedRingMouse, SingleClicksLeaveTheValueBoxClosed)
{
    KnobOnScreen screen;
    screen.click (screen.valueBoxCentre());
    EXPECT_FALSE (editorIsOpen (screen.valueBox()));

    screen.pauseLongerThanDoubleClick();
    // After the pause this click does not pair with the first one, so it is another single click.
    screen.click (screen.valueBoxCentre());
    EXPECT_FALSE (editorIsOpen (screen.valueBox()));
}

TEST (LedRingMouse, DoubleClickOpensTheValueBoxInTheKnobsColours)
{
    KnobOnScreen screen;
    screen.click (screen.valueBoxCentre());
    // Both clicks fall within the double-click timeout on the synthetic clock (events 10 apart),
    // so they count as a double click.
    screen.click (screen.valueBoxCentre());

    auto* editor = screen.valueBox().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1a1714));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffe8e0d8));
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), accent);
}

TEST (LedRingMouse, AfterDisablingAndEnablingOnlyADoubleClickOpensTheBox)
{
    KnobOnScreen screen;

    screen.knob.setEnabled (false);
    screen.click (screen.valueBoxCentre());
    // These two clicks reach the disabled knob; the pause below keeps them from pairing with the
    // later clicks.
    screen.click (screen.valueBoxCentre());
    EXPECT_FALSE (editorIsOpen (screen.valueBox())) << "a disabled box stays closed";

    screen.pauseLongerThanDoubleClick();
    screen.knob.setEnabled (true);
    screen.click (screen.valueBoxCentre());
    EXPECT_FALSE (editorIsOpen (screen.valueBox())) << "one click after enabling";

    screen.click (screen.valueBoxCentre());
    EXPECT_TRUE (editorIsOpen (screen.valueBox())) << "double click after enabling";
}

TEST (LedRingMouse, VerticalDragOf180PixelsCoversTheWholeRange)
{
    KnobOnScreen screen;
    const auto start = screen.knobCentre();

    screen.moveTo (start);
    screen.press (start);
    screen.dragTo (start.translated (0.0f, -45.0f));
    // 45 pixels is a quarter of 180, so the value is -60 + 66 / 4 = -43.5. Ninety pixels gives the
    // midpoint, -60 + 33 = -27.
    EXPECT_NEAR (screen.knob.getValue(), -60.0 + 66.0 / 4.0, 0.1);
    screen.dragTo (start.translated (0.0f, -90.0f));
    EXPECT_NEAR (screen.knob.getValue(), -27.0, 0.1);
    screen.dragTo (start.translated (0.0f, -180.0f));
    EXPECT_DOUBLE_EQ (screen.knob.getValue(), 6.0);
    screen.dragTo (start.translated (0.0f, -260.0f));
    EXPECT_DOUBLE_EQ (screen.knob.getValue(), 6.0) << "dragging further stops at the end";
    screen.release (start.translated (0.0f, -260.0f));

    screen.pauseLongerThanDoubleClick();
    screen.moveTo (start);
    screen.press (start);
    // The value stays at 6 after release, so this drag starts from the top of the range and 180
    // pixels down ends exactly at -60.
    screen.dragTo (start.translated (0.0f, 180.0f));
    EXPECT_DOUBLE_EQ (screen.knob.getValue(), -60.0) << "180 pixels down from the top reach the bottom";
    screen.release (start.translated (0.0f, 180.0f));

    screen.pauseLongerThanDoubleClick();
    screen.moveTo (start);
    screen.press (start);
    // The knob is still at -60 here; moving sideways by 90 pixels must leave it there.
    screen.dragTo (start.translated (90.0f, 0.0f));
    EXPECT_DOUBLE_EQ (screen.knob.getValue(), -60.0) << "sideways movement does not turn it";
    screen.release (start.translated (90.0f, 0.0f));
}

TEST (LedRingMouse, WheelTurnsTheKnobWithinItsRange)
{
    KnobOnScreen screen;
    const auto over = screen.knobCentre();
    screen.knob.setValue (-27.0, juce::dontSendNotification);
    screen.moveTo (over);

    // One wheel step each way shows direction. Forty steps up then show the value is clamped at 6,
    // not wrapped or overshot.
    screen.wheel (over, 0.25f);
    const auto afterUp = screen.knob.getValue();
    EXPECT_GT (afterUp, -27.0);

    screen.wheel (over, -0.25f);
    screen.wheel (over, -0.25f);
    EXPECT_LT (screen.knob.getValue(), -27.0);

    for (int i = 0; i < 40; ++i)
        screen.wheel (over, 1.0f);
    EXPECT_DOUBLE_EQ (screen.knob.getValue(), 6.0);
}
