/*
 * Builds the settings document as the toolkit's store would and writes it through the replacing
 * writer only when the store is marked as changed. A saver object listens to the store and runs
 * that save a delay after each change. A zero delay saves at once, and a negative one never saves
 * from a change.
 */
#include "SettingsFileSaving.h"
#include "SettingsFileWriting.h"

namespace CantrelSettingsSaving
{
juce::MemoryBlock documentFor (juce::PropertySet& properties)
{
    const juce::ScopedLock sl (properties.getLock());

    juce::XmlElement doc ("PROPERTIES");
    const auto& all = properties.getAllProperties();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", all.getAllKeys()[i]);

        if (auto child = juce::parseXML (all.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", all.getAllValues()[i]);
    }

    juce::MemoryOutputStream out;
    doc.writeTo (out, {});
    return out.getMemoryBlock();
}

bool saveIfNeeded (juce::PropertiesFile& settings)
{
    // The lock is held across the check, the build and the flag reset, so a change made meanwhile
    // is not marked as saved. The lock is re-entrant, so documentFor taking it again does not
    // block.
    const juce::ScopedLock sl (settings.getLock());

    if (! settings.needsToBeSaved())
        return true;

    const auto document = documentFor (settings);
    if (! CantrelSettingsFile::replaceWith (settings.getFile(), document.getData(), document.getSize()))
        return false;

    settings.setNeedsToBeSaved (false);
    return true;
}
} // namespace CantrelSettingsSaving

CantrelSettingsSaver::CantrelSettingsSaver (juce::PropertiesFile& s, int millisecondsBeforeSaving)
    : settings (s), delay (millisecondsBeforeSaving)
{
    settings.addChangeListener (this);
}

CantrelSettingsSaver::~CantrelSettingsSaver()
{
    settings.removeChangeListener (this);
}

bool CantrelSettingsSaver::saveIfNeeded()
{
    // This call writes whatever a pending delayed save would have, so that save is cancelled.
    stopTimer();
    return CantrelSettingsSaving::saveIfNeeded (settings);
}

void CantrelSettingsSaver::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Each change restarts the timer, so a burst of changes is written once, the delay after the
    // last of them.
    if (delay > 0)
        startTimer (delay);
    else if (delay == 0)
        saveIfNeeded();
}

void CantrelSettingsSaver::timerCallback()
{
    saveIfNeeded();
}
