/*
 * Reads screen pixels by running ImageMagick's import on the root window. The capture is saved as
 * a PNG in a fresh temporary folder, loaded, and the folder is deleted either way. The pixel
 * helpers then count colours that match a condition within an area of that image.
 */
#include "ScreenCapture.h"
#include "MessagePump.h"
#include "UniqueTempFolder.h"

namespace ScreenCapture
{
juce::Image grab (juce::Rectangle<int> screenArea)
{
    // Let pending repaints reach the screen first.
    pumpMessages (150);

    const auto folder = createUniqueTempFolder ("cantrel-screen");
    const auto file = folder.getChildFile ("grab.png");

    juce::ChildProcess import;
    // The geometry is WxH+X+Y, so a 300×200 area at 40,40 becomes 300x200+40+40; +repage makes the
    // saved image start at 0,0.
    const auto crop = juce::String (screenArea.getWidth()) + "x" + juce::String (screenArea.getHeight()) + "+"
                      + juce::String (screenArea.getX()) + "+" + juce::String (screenArea.getY());
    juce::Image image;

    if (import.start (juce::StringArray { "import", "-window", "root", "-crop", crop, "+repage",
                                          "png:" + file.getFullPathName() }))
    {
        // Keeps the message loop running, so the window stays responsive.
        for (int i = 0; i < 1500 && import.isRunning(); ++i)
            pumpMessages (20);

        // A non-zero exit leaves the image invalid.
        if (import.getExitCode() == 0)
            image = juce::ImageFileFormat::loadFrom (file);
    }

    folder.deleteRecursively();
    return image;
}

juce::Rectangle<int> areaOf (const juce::Component& component)
{
    return component.getScreenBounds();
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& condition)
{
    if (! image.isValid())
        return 0;

    // Coordinates are in the image's own pixels; parts of the area outside the image are ignored.
    const auto clipped = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (condition (image.getPixelAt (x, y)))
                ++count;

    return count;
}

bool isLightInk (juce::Colour colour)
{
    // Perceived brightness runs from 0 to 1; above 0.45 counts as light.
    return colour.getPerceivedBrightness() > 0.45f;
}
} // namespace ScreenCapture
