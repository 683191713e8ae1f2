#include "SettingsFileWriting.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CantrelSettingsFile
{
namespace
{
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

// A new name beside the target, created exclusively; -1 when none could be.
int createTemporaryBeside (const juce::File& target, juce::File& temporary)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + ".writing-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::File replacedFile (const juce::File& settingsPath)
{
    struct stat linkInfo {};
    if (::lstat (settingsPath.getFullPathName().toRawUTF8(), &linkInfo) != 0 || ! S_ISLNK (linkInfo.st_mode))
        return settingsPath;

    char* resolved = ::realpath (settingsPath.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return settingsPath;

    const juce::File target (juce::String::fromUTF8 (resolved));
    std::free (resolved);

    struct stat info {};
    const bool regular = ::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    return regular ? target : settingsPath;
}

bool replaceWith (const juce::File& settingsPath, const void* data, size_t size)
{
    if (settingsPath.getFullPathName().isEmpty())
        return false;

    const auto target = replacedFile (settingsPath);
    if (! target.getParentDirectory().createDirectory())
        return false;

    juce::File temporary;
    const auto fd = createTemporaryBeside (target, temporary);
    if (fd < 0)
        return false;

    // The new file keeps the old one's permissions.
    struct stat old {};
    bool ok = true;
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        ok = ::fchmod (fd, old.st_mode & 07777) == 0;

    ok = ok && writeAll (fd, data, size);
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;

    // What is about to replace the file must be exactly what was given.
    struct stat written {};
    ok = ok && ::stat (temporary.getFullPathName().toRawUTF8(), &written) == 0 && (size_t) written.st_size == size;

    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}
} // namespace CantrelSettingsFile
