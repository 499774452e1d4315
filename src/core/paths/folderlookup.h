#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {

// The type of many files that lie in few folders, as std::filesystem's
// status() and symlink_status() with an error code give it (the type only,
// not the permissions). Paths are their bytes (see PathBytes).
//
// From the second ask about a name in the folder of the last path, that
// folder is held open and names are looked up there, without walking the
// whole path again. After many asks (more for a big folder), the folder's
// names are read at once and answered from there: an answer is then the file
// system's at the moment the folder was read, so one lookup serves one pass
// that makes nothing.
class FolderLookup
{
public:
    FolderLookup() = default;
    FolderLookup(const FolderLookup &) = delete;
    FolderLookup &operator=(const FolderLookup &) = delete;
    ~FolderLookup();

    std::filesystem::file_status status(std::string_view path) { return lookUp(path, true); }
    std::filesystem::file_status linkStatus(std::string_view path) { return lookUp(path, false); }

private:
    std::filesystem::file_status lookUp(std::string_view path, bool followLinks);
    // Makes `folder` the one held, forgetting the last one.
    void enter(std::string_view folder);
    // Opens the folder or reads its names when enough were asked about there.
    void prepare();
    // The answer the folder's names give, or file_type::none when the system must be asked.
    std::filesystem::file_type listedType(std::string_view name, bool followLinks) const;

    std::string m_folder; // spelled as in the path, up to its last separator
    long long m_asked = 0;             // asks about names in it
    long long m_asksBeforeListing = 0; // when its names are read whole; 0: never
    int m_handle = -1;
    bool m_listed = false;
    bool m_unlistedAreAbsent = false; // whether a name missing from m_names surely does not exist
    std::string m_listing; // the folder's names, each ended by a NUL
    std::vector<std::pair<std::string_view, std::filesystem::file_type>> m_names; // into m_listing
    std::vector<std::uint32_t> m_table; // m_names by their hashes
    std::string m_name; // the name asked about, as the system takes it
};

} // namespace sorvane
