// The transport past the end of its source: only silence is there, so it must
// come without the read-ahead, or a reading thread that lags (a busy machine,
// a seek just made) holds the position still and the song's end never comes.
#include "engine/PracticeTransport.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

TEST (PracticeTransport, PastTheEndGivesSilenceAndMovesOnWithoutTheReadAhead)
{
    TestAudio::TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A file at the device's rate and one resampled to it.
    for (const double fileRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("file at " + juce::String (fileRate) + " Hz");
        const auto file = temp.getFile ("tone" + juce::String ((int) fileRate) + ".wav");
        // Longer than the read-ahead, so that its end is never in the buffer.
        ASSERT_TRUE (TestAudio::writeSineWav (file, 440.0, 2.0, fileRate));

        juce::AudioFormatReaderSource source (formats.createReaderFor (file), true);
        juce::TimeSliceThread reading ("test reader");
        reading.startThread();

        PracticeTransport transport;
        transport.prepareToPlay (512, 48000.0);
        transport.setSource (&source, 32768, &reading, fileRate, 2); // fills the start of the song

        // From here on nothing more is read ahead.
        reading.stopThread (2000);
        transport.setPositionToEnd();
        transport.setStopsAtEnd (false);
        transport.start();

        const auto end = transport.getTotalLength();
        juce::AudioBuffer<float> block (2, 512);
        for (int b = 1; b <= 3; ++b)
        {
            block.applyGain (0.0f);
            block.setSample (0, 100, 1.0f); // anything left here was not overwritten
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

            EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << "block " << b;
            EXPECT_GE (transport.getNextReadPosition(), end + (b * 512) - 1) << "block " << b;
        }

        // Left to stop by itself, it does so on the first block past the end.
        transport.setPositionToEnd();
        transport.setStopsAtEnd (true);
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        EXPECT_FALSE (transport.isPlaying());
    }
}
