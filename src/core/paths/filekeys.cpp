/*
 * Gives each path a key that stays the same whatever the spelling of its folder, and tests what
 * lies at a path. FileKeys caches each folder's canonical form by its spelling and remembers the
 * last one looked up. It builds a key by appending the name's bytes to that form. IsTakenName asks
 * a fresh FolderLookup about one path.
 */
#include "paths/filekeys.h"

#include "paths/pathparts.h"

namespace sorvane {

namespace fs = std::filesystem;

namespace {

fs::path CanonicalFolder(const fs::path &folder)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

} // namespace

std::size_t NameStart(std::string_view path)
{
    return FolderPart(path, NativePathRule).size();
}

bool IsFolder(std::string_view path, fs::file_status link, FolderLookup &lookup)
{
    // The lookup follows a link only when the path's own status says it is one.
    return fs::is_symlink(link) ? fs::is_directory(lookup.status(path)) : fs::is_directory(link);
}

bool IsTakenByStatus(std::string_view path, fs::file_status link, FolderLookup &lookup)
{
    return fs::exists(link) && !IsFolder(path, link, lookup);
}

NameTest OnBytes(const FileTest &test)
{
    // The lambda captures `test` by reference, not by copy.
    return [&test](std::string_view path) { return test(PathFromByteView(path)); };
}

bool IsRegularFile(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool IsTakenName(const std::filesystem::path &path)
{
    FolderLookup lookup;
    const std::string &bytes = PathByteString(path);
    return IsTakenByStatus(bytes, lookup.linkStatus(bytes), lookup);
}

std::filesystem::path FileKey(const std::filesystem::path &path)
{
    return CanonicalFolder(path.parent_path()) / path.filename();
}

const std::string &FileKeys::folderKey(std::string_view folder)
{
    // Paths come in runs from one folder: the last one is found without a lookup.
    if (m_last && m_last->first == folder)
        return m_last->second;
    auto known = m_folders.find(folder);
    if (known == m_folders.end()) {
        // The spelled folder ends with its separator, so parent_path() drops it before
        // canonicalising: "pl/" gives the canonical folder of "pl".
        std::string canonical = PathBytes(CanonicalFolder(PathFromByteView(folder).parent_path())).toStdString();
        // A trailing separator is ensured so that appending the name forms the path. A root
        // already ends with one.
        if (canonical.empty() || canonical.back() != char(fs::path::preferred_separator))
            canonical += char(fs::path::preferred_separator);
        known = m_folders.emplace(folder, std::move(canonical)).first;
    }
    // unordered_map keeps element addresses across inserts, so this pointer stays valid.
    m_last = &*known;
    return known->second;
}

const std::string &FileKeys::of(std::string_view path)
{
    // Split on the last separator as text: the cache is found without making
    // a path object (which would cost more than the lookup).
    const std::size_t nameStart = NameStart(path);
    m_key = folderKey(path.substr(0, nameStart));
    // m_key is reused, so the returned reference changes with the next call.
    m_key += path.substr(nameStart);
    return m_key;
}

bool FileKeys::same(std::string_view a, std::string_view b)
{
    const std::size_t aName = NameStart(a);
    const std::size_t bName = NameStart(b);
    // Names are compared as bytes first, and the folders are looked up only when the names match.
    return a.substr(aName) == b.substr(bName) && folderKey(a.substr(0, aName)) == folderKey(b.substr(0, bName));
}

} // namespace sorvane
