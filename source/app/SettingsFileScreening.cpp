/*
 * Screens the settings file before the store reads it. A missing file passes, and a file that
 * fails to read goes aside. Text that fails the XML check is kept as a damaged copy and then
 * replaced. The replacement is either the same text with whole UTF-8 sequences or an empty
 * property set, depending on whether that text passes the check.
 */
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

    // The unlink is reported as movedAside because the kept copy holds the original.
    return ::unlink (settingsPath.getFullPathName().toRawUTF8()) == 0 ? Outcome::movedAside : Outcome::failed;
}

// The reader skips a UTF-8 byte-order mark before the text.
bool isPlainSettingsText (const char* text, size_t size)
{
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    return CantrelStateBlockText::isPlainXml (text, size, maxSettingsValues);
}
} // namespace

Outcome screen (const juce::File& settingsPath)
{
    if (! settingsPath.exists())
        return Outcome::noFile;

    juce::MemoryBlock data;
    // A failed read moves the file aside, whatever the cause. When no copy can be kept, the
    // outcome is failed and the file stays where it is.
    if (! CantrelStateFile::read (settingsPath, data, maxSettingsFileBytes))
        return keepDamagedSettingsCopy (settingsPath) != juce::File() ? Outcome::movedAside : Outcome::failed;

    // An empty file is readable as it stands.
    if (data.isEmpty())
        return Outcome::readable;

    const auto* raw = static_cast<const char*> (data.getData());
    const auto size = data.getSize();

    // This is the usual case: whole UTF-8 that passes the check leaves the file untouched.
    if (CantrelStateBlockText::hasWholeUtf8Sequences (raw, size) && isPlainSettingsText (raw, size))
        return Outcome::readable;

    const auto text = CantrelStateBlockText::withWholeUtf8Sequences (raw, size);
    // The original bytes are freed early. The file may be up to 4 GiB, and the mended copy can be
    // as large again.
    data.reset();
    const bool plain = isPlainSettingsText (text.data(), text.size());

    // When no copy can be kept, the file is moved aside instead and no replacement is written.
    if (keepDamagedSettingsCopy (settingsPath) == juce::File())
        return moveDamagedSettingsAside (settingsPath) != juce::File() ? Outcome::movedAside : Outcome::failed;

    // For example, text that passes once its UTF-8 sequences are whole gives mended. Text that
    // still fails gives the fresh empty document.
    return plain ? replaceKeptFile (settingsPath, text, Outcome::mended)
                 : replaceKeptFile (settingsPath, freshSettings, Outcome::replacedByFreshSettings);
}

bool isSafeValue (const juce::String& value)
{
    // Only text whose first non-blank character is '<' reaches the XML check. For example, "  <a>"
    // is checked, while "a<b" passes unchecked.
    if (! value.trimStart().startsWithChar ('<'))
        return true;

    return CantrelStateBlockText::isPlainXml (value.toStdString());
}
} // namespace CantrelSettingsScreening
