#include "UserSettingsOpening.h"
#include "SettingsFileScreening.h"
#include "SettingsFileWriting.h"
#include "StateFileReading.h"

#include "engine/StateBlockText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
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

// The toolkit's decoder sizes the block by the number before the dot, unchecked:
// a negative one crashes it, a large one takes that much memory.
bool hasPlausibleBase64Size (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');
    if (dot <= 0 || dot > 10 || ! value.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto size = value.substring (0, dot).getLargeIntValue();
    const auto encodedBits = (juce::int64) (value.length() - dot - 1) * 6;
    return size <= std::numeric_limits<int>::max() && size * 8 <= encodedBits + 8;
}

// What the processor's restore reads, checked as it checks it: the state
// block's text, then a tree of the processor's parameters type. An empty
// value holds no state to read.
bool isReadableSavedState (const juce::String& value)
{
    if (value.isEmpty())
        return true;

    if (! hasPlausibleBase64Size (value))
        return false;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (value))
        return false;

    if (block.isEmpty())
        return true;

    const auto readable = CantrelStateBlockText::readableBlock (block.getData(), (int) block.getSize());
    if (readable.isEmpty())
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (readable.getData(), (int) readable.getSize());
    return xml != nullptr && juce::ValueTree::fromXml (*xml).hasType ("PARAMETERS");
}

juce::PropertiesFile* keptInMemoryOnly (const juce::File& file,
                                       const juce::PropertiesFile::Options& options,
                                       std::unique_ptr<juce::PropertiesFile>& memoryOnly)
{
    juce::Logger::writeToLog ("Cantrel Player: the settings file \"" + file.getFullPathName()
                              + "\" cannot be read safely and cannot be kept aside; it stays as it is, and this"
                                " session's settings are not saved");
    // No file: nothing is read, and nothing can be written.
    memoryOnly = std::make_unique<juce::PropertiesFile> (juce::File(), options);
    return memoryOnly.get();
}
} // namespace

juce::File keepDamagedSettingsCopy (const juce::File& settingsFile)
{
    // A link that leads nowhere is no file: the first write replaces it.
    if (! settingsFile.exists())
        return {};

    // Only a regular file of a settings file's size is read (without
    // waiting, as for a FIFO); anything else is moved aside whole.
    juce::MemoryBlock data;
    if (! CantrelStateFile::read (settingsFile, data, CantrelSettingsScreening::maxSettingsFileBytes))
        return moveDamagedSettingsAside (settingsFile);

    if (data.isEmpty())
        return {};

    for (int number = 1; number <= maxDamagedCopies; ++number)
    {
        const auto outcome = writeExclusively (damagedCopyName (settingsFile, number), data);
        if (outcome == CopyOutcome::written)
            return damagedCopyName (settingsFile, number);
        if (outcome == CopyOutcome::failed)
            return {};
    }

    return {};
}

juce::File moveDamagedSettingsAside (const juce::File& settingsFile)
{
    for (int number = 1; number <= maxDamagedCopies; ++number)
    {
        const auto target = damagedCopyName (settingsFile, number);

        // The name itself is moved: a link stays a link to the same target.
        struct stat taken {};
        if (::lstat (target.getFullPathName().toRawUTF8(), &taken) == 0)
            continue;

        if (::rename (settingsFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return target;

        return {};
    }

    return {};
}

juce::PropertiesFile* openCantrelPlayerUserSettings (juce::ApplicationProperties& store,
                                                     std::unique_ptr<juce::PropertiesFile>& memoryOnly)
{
    memoryOnly = nullptr;
    const auto file = store.getStorageParameters().getDefaultFile();
    CantrelSettingsFile::removeLeftoverTemporaryFiles (file);

    if (CantrelSettingsScreening::screen (file) == CantrelSettingsScreening::Outcome::failed)
        return keptInMemoryOnly (file, store.getStorageParameters(), memoryOnly);

    auto* settings = store.getUserSettings();
    if (settings == nullptr)
        return nullptr;

    settings->setFallbackPropertySet (nullptr);

    // The same file read again as the settings common to all users, which the
    // application never uses: its copy of the values is let go.
    if (auto* common = store.getCommonSettings (false))
        common->clear();

    // The toolkit reports a file that exists but did not load; such a file
    // loads nothing, so the settings already start empty.
    if (! settings->isValidFile())
    {
        if (keepDamagedSettingsCopy (settings->getFile()) == juce::File() && settings->getFile().getSize() > 0)
            return keptInMemoryOnly (file, store.getStorageParameters(), memoryOnly);

        return settings;
    }

    // A value that cannot be read safely, or a saved state that cannot be
    // read, would be replaced by the next write: the file that holds it is
    // kept first, and such a value is read by nobody.
    juce::StringArray unreadable;
    const auto& all = settings->getAllProperties();

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& key = all.getAllKeys()[i];
        const auto& value = all.getAllValues()[i];

        if (! CantrelSettingsScreening::isSafeValue (value) || (key == "filterState" && ! isReadableSavedState (value)))
            unreadable.add (key);
    }

    if (unreadable.isEmpty())
        return settings;

    for (const auto& key : unreadable)
        settings->removeValue (key);

    if (keepDamagedSettingsCopy (settings->getFile()) != juce::File())
        return settings;

    auto* kept = keptInMemoryOnly (file, store.getStorageParameters(), memoryOnly);
    kept->addAllPropertiesFrom (*settings);
    kept->setNeedsToBeSaved (false);
    return kept;
}
