#include "SettingsFileWriting.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

juce::String temporaryNamePrefix (const juce::File& target)
{
    return "." + target.getFileName() + ".writing-";
}

bool isTemporaryName (const juce::String& name, const juce::String& prefix)
{
    const auto suffix = name.substring (prefix.length());
    return name.startsWith (prefix) && suffix.isNotEmpty() && suffix.length() <= 16
           && suffix.containsOnly ("0123456789abcdef");
}

// Whether the name still leads to the file open as fd.
bool nameHoldsFile (const juce::File& name, int fd)
{
    struct stat byName {}, open {};
    return ::lstat (name.getFullPathName().toRawUTF8(), &byName) == 0 && ::fstat (fd, &open) == 0
           && byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

bool lock (int fd, int operation)
{
    for (;;)
    {
        if (::flock (fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// A new locked file beside `beside`, created exclusively; -1 when the folder
// takes none.
int createTemporaryBeside (const juce::File& beside, juce::File& temporary)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        temporary = beside.getSiblingFile (temporaryNamePrefix (beside)
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;

        // A start's clean-up that opened the name before the lock was taken
        // may have removed it meanwhile.
        if (lock (fd, LOCK_EX) && nameHoldsFile (temporary, fd))
            return fd;

        ::close (fd);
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

enum class Written
{
    whole,
    failed,
    noTemporaryFile
};

// Writes the bytes to a temporary file beside `beside` and renames it over
// `replaced`, keeping the permissions of the file that `replaced` leads to.
Written replaceThroughTemporaryFile (const juce::File& beside, const juce::File& replaced, const void* data, size_t size)
{
    juce::File temporary;
    const auto fd = createTemporaryBeside (beside, temporary);
    if (fd < 0)
        return Written::noTemporaryFile;

    struct stat old {};
    bool ok = true;
    if (::stat (replaced.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        ok = ::fchmod (fd, old.st_mode & 07777) == 0;

    ok = ok && writeAll (fd, data, size);
    ok = ok && ::fsync (fd) == 0;

    // What is about to replace the file must be exactly what was given.
    struct stat written {};
    ok = ok && ::fstat (fd, &written) == 0 && (size_t) written.st_size == size;

    // Renamed while still locked, so that no clean-up takes it for a leftover.
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), replaced.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporary.getFullPathName().toRawUTF8());

    ok = (::close (fd) == 0) && ok;

    if (! ok)
        return Written::failed;

    syncFolder (replaced.getParentDirectory());
    return Written::whole;
}

// The last resort: the file itself is overwritten, only once the disk has
// made room for all of the new text, so that a full disk leaves it as it was.
bool writeInPlace (const juce::File& file, const void* data, size_t size)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    ok = ok && (size == 0 || ::posix_fallocate (fd, 0, (off_t) size) == 0);
    ok = ok && writeAll (fd, data, size);
    ok = ok && ::ftruncate (fd, (off_t) size) == 0;
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    return ok;
}

void removeLeftoversBeside (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto prefix = temporaryNamePrefix (file);

    auto* stream = ::opendir (folder.getFullPathName().toRawUTF8());
    if (stream == nullptr)
        return;

    while (auto* entry = ::readdir (stream))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (! isTemporaryName (name, prefix))
            continue;

        const auto leftover = folder.getChildFile (name);
        const auto fd = ::open (leftover.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;

        // A file that another instance is writing is locked until it is renamed.
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && lock (fd, LOCK_EX | LOCK_NB)
            && nameHoldsFile (leftover, fd))
            ::unlink (leftover.getFullPathName().toRawUTF8());

        ::close (fd);
    }

    ::closedir (stream);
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

    auto written = replaceThroughTemporaryFile (target, target, data, size);

    if (written == Written::noTemporaryFile && target != settingsPath)
        written = replaceThroughTemporaryFile (settingsPath, settingsPath, data, size);

    if (written == Written::noTemporaryFile)
        return writeInPlace (target, data, size);

    return written == Written::whole;
}

void removeLeftoverTemporaryFiles (const juce::File& settingsPath)
{
    removeLeftoversBeside (settingsPath);

    const auto target = replacedFile (settingsPath);
    if (target != settingsPath)
        removeLeftoversBeside (target);
}
} // namespace CantrelSettingsFile
