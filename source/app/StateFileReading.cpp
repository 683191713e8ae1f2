#include "StateFileReading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CantrelStateFile
{
bool read (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    data.reset();

    if (file.getFullPathName().isEmpty())
        return false;

    // Non-blocking, so that opening a FIFO returns at once; the type is then
    // checked on what was opened, not on a name that could change meanwhile.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 && info.st_size <= maxBytes;

    if (ok)
    {
        data.setSize ((size_t) info.st_size);
        auto* bytes = static_cast<char*> (data.getData());
        size_t done = 0;

        // A file that shrinks meanwhile gives what it still holds; one that
        // grows is read only up to the size checked.
        while (done < data.getSize())
        {
            const auto got = ::read (fd, bytes + done, data.getSize() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            done += (size_t) got;
        }

        if (ok)
            data.setSize (done);
    }

    ::close (fd);

    if (! ok)
        data.reset();

    return ok;
}
} // namespace CantrelStateFile
