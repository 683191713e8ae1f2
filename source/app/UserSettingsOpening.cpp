#include "UserSettingsOpening.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::File damagedCopyName (const juce::File& settingsFile, int number)
{
    const auto name = settingsFile.getFileName() + ".damaged" + (number > 1 ? "-" + juce::String (number) : juce::String());
    return settingsFile.getSiblingFile (name);
}

enum class CopyOutcome
{
    written,
    nameTaken,
    failed
};

// Creates the copy exclusively: a name that already exists is never written.
CopyOutcome writeExclusively (const juce::File& target, const juce::MemoryBlock& data)
{
    const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? CopyOutcome::nameTaken : CopyOutcome::failed;

    auto* bytes = static_cast<const char*> (data.getData());
    size_t left = data.getSize();
    bool ok = true;

    while (left > 0)
    {
        const auto written = ::write (fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ok = false;
            break;
        }
        bytes += written;
        left -= (size_t) written;
    }

    ok = (::fsync (fd) == 0) && ok;
    ok = (::close (fd) == 0) && ok;

    if (ok)
        return CopyOutcome::written;

    target.deleteFile();
    return CopyOutcome::failed;
}

constexpr int maxDamagedCopies = 1000;
} // namespace

juce::File keepDamagedSettingsCopy (const juce::File& settingsFile)
{
    if (! settingsFile.exists() || (settingsFile.existsAsFile() && settingsFile.getSize() == 0))
        return {};

    juce::MemoryBlock data;
    const bool readable = settingsFile.existsAsFile() && settingsFile.loadFileAsData (data);

    for (int number = 1; number <= maxDamagedCopies; ++number)
    {
        const auto target = damagedCopyName (settingsFile, number);

        if (readable)
        {
            const auto outcome = writeExclusively (target, data);
            if (outcome == CopyOutcome::written)
                return target;
            if (outcome == CopyOutcome::failed)
                return {};
            continue;
        }

        // Unreadable here, yet the next write would replace it: moving it
        // aside keeps it whole without reading it.
        if (target.exists())
            continue;

        return settingsFile.moveFileTo (target) ? target : juce::File();
    }

    return {};
}

juce::PropertiesFile* openCantrelPlayerUserSettings (juce::ApplicationProperties& store)
{
    auto* settings = store.getUserSettings();
    if (settings == nullptr)
        return nullptr;

    settings->setFallbackPropertySet (nullptr);

    // The toolkit reports a file that exists but did not load; such a file
    // loads nothing, so the settings already start empty.
    if (! settings->isValidFile())
        keepDamagedSettingsCopy (settings->getFile());

    return settings;
}
