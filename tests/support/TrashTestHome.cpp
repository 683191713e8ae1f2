#include "TrashTestHome.h"
#include "UniqueTempFolder.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace TrashTestHome
{
namespace
{
struct Home
{
    Home()
    {
        dir = createUniqueTempFolder ("cantrel-trash-home");

        // The toolkit and the tests read HOME as well, so it is lent only for
        // the moment the Trash's location is first looked up and remembered.
        const auto saveVariable = [] (const char* name) -> std::pair<bool, std::string>
        {
            const char* value = std::getenv (name);
            return { value != nullptr, value != nullptr ? value : "" };
        };
        const auto oldHome = saveVariable ("HOME");
        const auto oldData = saveVariable ("XDG_DATA_HOME");

        ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", dir.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        const juce::String glibHome (g_get_home_dir());
        const juce::String glibData (g_get_user_data_dir());

        for (const auto& [name, saved] : { std::make_pair ("HOME", oldHome), std::make_pair ("XDG_DATA_HOME", oldData) })
        {
            if (saved.first)
                ::setenv (name, saved.second.c_str(), 1);
            else
                ::unsetenv (name);
        }

        // False when another part of this process looked the home up first:
        // the Trash would then be the real one, which no test may touch.
        isolated = glibHome == dir.getFullPathName() && glibData.startsWith (dir.getFullPathName());
    }

    ~Home() { dir.deleteRecursively(); }

    juce::File dir;
    bool isolated = false;
};

const Home& home()
{
    static const Home instance;
    return instance;
}
} // namespace

const juce::File& folder()
{
    return home().dir;
}

bool isIsolated()
{
    return home().isolated;
}

juce::File scratchFolder()
{
    auto scratch = folder().getNonexistentChildFile ("scratch", {}, false);
    scratch.createDirectory();
    return scratch;
}

juce::File trashFolder()
{
    return folder().getChildFile (".local/share/Trash");
}

juce::File infoRecordFor (const juce::File& original)
{
    for (const auto& entry : juce::RangedDirectoryIterator (trashFolder().getChildFile ("info"), false, "*.trashinfo"))
    {
        juce::StringArray lines;
        lines.addLines (entry.getFile().loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith ("Path=")
                && juce::URL::removeEscapeChars (line.fromFirstOccurrenceOf ("=", false, false)) == original.getFullPathName())
                return entry.getFile();
    }

    return trashFolder().getChildFile ("info").getChildFile ("none.trashinfo");
}

juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}
} // namespace TrashTestHome
