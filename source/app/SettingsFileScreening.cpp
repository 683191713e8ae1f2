#include "SettingsFileScreening.h"
#include "SettingsFileWriting.h"
#include "StateFileReading.h"
#include "UserSettingsOpening.h"

#include "engine/StateBlockText.h"

#include <cstring>
#include <unistd.h>

namespace CantrelSettingsScreening
{
namespace
{
constexpr const char* freshSettings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES/>\n";

// After a damaged copy was kept: the path gets the replacement, or, when
// that cannot be written, goes (the copy holds it byte for byte).
Outcome replaceKeptFile (const juce::File& settingsPath, const std::string& replacement, Outcome outcome)
{
    if (CantrelSettingsFile::replaceWith (settingsPath, replacement.data(), replacement.size()))
        return outcome;

    return ::unlink (settingsPath.getFullPathName().toRawUTF8()) == 0 ? Outcome::movedAside : Outcome::failed;
}
} // namespace

Outcome screen (const juce::File& settingsPath)
{
    if (! settingsPath.exists())
        return Outcome::noFile;

    juce::MemoryBlock data;
    if (! CantrelStateFile::read (settingsPath, data, maxSettingsFileBytes))
        return keepDamagedSettingsCopy (settingsPath) != juce::File() ? Outcome::movedAside : Outcome::failed;

    if (data.isEmpty())
        return Outcome::readable;

    const auto* raw = static_cast<const char*> (data.getData());
    const auto text = CantrelStateBlockText::withWholeUtf8Sequences (raw, data.getSize());
    const bool whole = text.size() == data.getSize() && std::memcmp (text.data(), raw, text.size()) == 0;
    const bool plain = CantrelStateBlockText::isPlainXml (text);

    if (whole && plain)
        return Outcome::readable;

    if (keepDamagedSettingsCopy (settingsPath) == juce::File())
        return moveDamagedSettingsAside (settingsPath) != juce::File() ? Outcome::movedAside : Outcome::failed;

    return plain ? replaceKeptFile (settingsPath, text, Outcome::mended)
                 : replaceKeptFile (settingsPath, freshSettings, Outcome::replacedByFreshSettings);
}

bool isSafeValue (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return true;

    return CantrelStateBlockText::isPlainXml (value.toStdString());
}
} // namespace CantrelSettingsScreening
