/*
 * Wraps one toolkit device type as an AudioDeviceService. It scans once at construction and merges
 * the output and input names into a single entry list whose ids are the index plus one. Queries
 * read only that list, and a null type leaves it empty with both default ids at 0.
 */
#include "DeviceTypeService.h"

namespace
{
AudioDeviceService::DeviceId idOfIndex (size_t index)
{
    // Adding one keeps id 0 free to mean no device.
    return static_cast<AudioDeviceService::DeviceId> (index + 1);
}
} // namespace

DeviceTypeService::DeviceTypeService (std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return;

    typeName = type->getTypeName();
    type->scanForDevices();

    const auto outputNames = type->getDeviceNames (false);
    const auto inputNames = type->getDeviceNames (true);
    std::vector<DeviceId> outputIds, inputIds;

    for (const auto& name : outputNames)
    {
        entries.push_back ({ name.toStdString(), true, false });
        outputIds.push_back (idOfIndex (entries.size() - 1));
    }

    // An input joins the first output device of its name that has no input
    // yet; a type that repeats a name keeps the repeats as separate devices.
    for (const auto& name : inputNames)
    {
        const auto utf8 = name.toStdString();
        auto it = std::find_if (entries.begin(), entries.end(),
                                [&] (const Entry& e) { return e.hasOutput && ! e.hasInput && e.name == utf8; });

        if (it == entries.end())
        {
            entries.push_back ({ utf8, false, true });
            it = entries.end() - 1;
        }

        it->hasInput = true;
        inputIds.push_back (idOfIndex (static_cast<size_t> (it - entries.begin())));
    }

    const auto pick = [] (const std::vector<DeviceId>& ids, int index) -> DeviceId
    {
        // The type's default index counts within its own direction's name list, so it is mapped
        // through that list's ids; -1 or an index out of range gives 0.
        return index >= 0 && static_cast<size_t> (index) < ids.size() ? ids[static_cast<size_t> (index)] : 0;
    };

    defaultOutput = pick (outputIds, type->getDefaultDeviceIndex (false));
    defaultInput = pick (inputIds, type->getDefaultDeviceIndex (true));
}

std::vector<AudioDeviceService::DeviceId> DeviceTypeService::getDeviceIds() const
{
    std::vector<DeviceId> ids;
    ids.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
        ids.push_back (idOfIndex (i));

    return ids;
}

const DeviceTypeService::Entry* DeviceTypeService::find (DeviceId id) const
{
    // Ids 1 to size map to entries[id - 1]; 0 and anything past the end give null.
    return id >= 1 && id <= entries.size() ? &entries[id - 1] : nullptr;
}

std::string DeviceTypeService::copyDeviceName (DeviceId id) const
{
    const auto* entry = find (id);
    return entry != nullptr ? entry->name : std::string();
}

int DeviceTypeService::channelCount (DeviceId id, bool input) const
{
    const auto* entry = find (id);

    if (entry == nullptr)
        return 0;

    // A device reports listedChannelCount in any direction it has and 0 in the other.
    return (input ? entry->hasInput : entry->hasOutput) ? listedChannelCount : 0;
}

std::unique_ptr<AudioDeviceService> createAlsaDeviceService()
{
    return std::make_unique<DeviceTypeService> (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()));
}
