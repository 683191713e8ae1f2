/*
 * Starts with one empty library named Default, and returns a copy of the active library's selected
 * song, or a default Song when the index is outside its list.
 */
#include "CantrelLibrary.h"

CantrelLibrary::CantrelLibrary()
{
    Library defaultLibrary;
    defaultLibrary.name = "Default";
    libraries.push_back (std::move (defaultLibrary));
}

CantrelLibrary::Song CantrelLibrary::getSelectedSong() const
{
    const auto& active = libraries[(size_t) activeLibrary];
    const auto index = active.selectedSongIndex;

    if (index >= 0 && index < (int) active.songs.size())
        return active.songs[(size_t) index];

    return {};
}
