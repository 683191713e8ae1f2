#pragma once

#include "support/EditorTestAccess.h"
#include "support/EditorTestSupport.h"
#include "support/TestTones.h"

#include <gtest/gtest.h>

// A processor with one library of songs (generated files in a scratch folder)
// and an editor on it, without a window.
struct EditorControlsFixture : ::testing::Test
{
    using Access = CantrelEditorTestAccess;
    using Editor = CantrelPlayerAudioProcessorEditor;

    CantrelPlayerAudioProcessor processor;
    TestTones::ScratchFolder scratch;
    std::unique_ptr<Editor> editor;

    static constexpr double songSeconds = 40.0;

    void TearDown() override { editor.reset(); }

    // Lets posted work (the processor's load) run.
    static void pump (int milliseconds = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Songs titled as given; each has a real file unless it is listed in `missing`.
    void makeLibrary (const juce::StringArray& titles, int current, const juce::StringArray& missing = {})
    {
        std::vector<EditorTestSupport::SongSpec> specs;
        for (const auto& title : titles)
        {
            auto file = missing.contains (title) ? scratch.file (title + "-gone.wav")
                                                 : sineFile (title);
            specs.push_back ({ title, songSeconds, file });
        }

        EditorTestSupport::setLibraries (processor, { { "Practice", specs } }, 0, current);
    }

    juce::File sineFile (const juce::String& title)
    {
        auto file = scratch.file (title + ".wav");
        if (! file.existsAsFile())
            EditorTestSupport::writeSineWav (scratch.getFolder(), title, songSeconds);
        return file;
    }

    void openEditor()
    {
        editor = std::make_unique<Editor> (processor);
    }

    // Loads the current song as a selection would and waits for the load.
    void loadCurrentSong()
    {
        processor.activateCurrentSong (true);
        pump();
    }

    juce::StringArray titles()
    {
        juce::StringArray result;
        const juce::ScopedLock sl (processor.libraryLock);
        for (const auto& song : processor.library.libraries[(size_t) processor.library.activeLibrary].songs)
            result.add (song.title);
        return result;
    }

    CantrelLibrary::Song song (int index)
    {
        const juce::ScopedLock sl (processor.libraryLock);
        return processor.library.libraries[(size_t) processor.library.activeLibrary].songs[(size_t) index];
    }

    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
};
