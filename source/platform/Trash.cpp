#include "Trash.h"

#include <sys/stat.h>

#if JUCE_LINUX || JUCE_BSD
 #include <gio/gio.h>
#endif

namespace CantrelTrash
{
juce::Result moveFileToTrash (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return juce::Result::fail ("No file was given");

    // lstat, so that a link is judged by itself and never by what it points to.
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return juce::Result::fail ("The file does not exist");

    if (! (S_ISREG (info.st_mode) || S_ISLNK (info.st_mode)))
        return juce::Result::fail ("Only files are moved to the Trash");

   #if JUCE_LINUX || JUCE_BSD
    // The toolkit's own move on Linux renames the file into the Trash folder
    // without the record that lets the desktop list and restore it.
    GFile* gioFile = g_file_new_for_path (path.toRawUTF8());
    GError* error = nullptr;
    const bool moved = g_file_trash (gioFile, nullptr, &error) != FALSE;
    g_object_unref (gioFile);

    if (moved)
        return juce::Result::ok();

    const juce::String reason (error != nullptr ? juce::String::fromUTF8 (error->message)
                                                : juce::String ("The file could not be moved to the Trash"));
    if (error != nullptr)
        g_error_free (error);

    return juce::Result::fail (reason);
   #else
    return file.moveToTrash() ? juce::Result::ok()
                              : juce::Result::fail ("The file could not be moved to the Trash");
   #endif
}
} // namespace CantrelTrash
