#pragma once

#include "paths/folderlookup.h"
#include "paths/pathtext.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane {

// A test of what lies at a path: IsTakenName, IsRegularFile, or a plan's own.
using FileTest = std::function<bool(const std::filesystem::path &)>;
// The same on a path's bytes (see PathBytes).
using NameTest = std::function<bool(std::string_view)>;
// A test on paths asked about on their bytes; it holds on to `test`, which must outlive it.
NameTest OnBytes(const FileTest &test);

// Whether a regular file (or a link to one) lies at the path; never throws.
bool IsRegularFile(const std::filesystem::path &path);
// Whether anything but a folder holds the name: a file, a link (also one
// that leads nowhere), a FIFO, a socket. Never throws.
bool IsTakenName(const std::filesystem::path &path);

// Stands for the file a path names, whatever its spelling: "pl/a.mp3",
// "/abs/pl/./a.mp3" and a path through a link to that folder give the same
// key (the folder made absolute and canonical, then the name, which is not
// followed). Never throws.
std::filesystem::path FileKey(const std::filesystem::path &path);

// FileKey() for many paths in few folders, on their bytes: each folder is
// looked up once. Keys compare with those of another FileKeys during one
// pass that moves no folder (the folder's canonical form is the system's).
class FileKeys
{
public:
    FileKeys() = default;
    FileKeys(const FileKeys &) = delete; // the last folder points into the table
    FileKeys &operator=(const FileKeys &) = delete;

    // The key of the file at `path`; valid until the next call.
    const std::string &of(std::string_view path);
    // Whether the two paths give the same key.
    bool same(std::string_view a, std::string_view b);

private:
    // The canonical folder for a folder spelled as in a path, up to its separator.
    const std::string &folderKey(std::string_view folder);

    using Folders = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>; // by spelling
    Folders m_folders;
    const Folders::value_type *m_last = nullptr;
    std::string m_key;
};

// Where the name begins in a path's bytes: after its folder.
std::size_t NameStart(std::string_view path);
// Whether a folder, or a link to one, lies at the path whose own status
// (links not followed) is `link`.
bool IsFolder(std::string_view path, std::filesystem::file_status link, FolderLookup &lookup);
// IsTakenName() on a path's bytes, from its own status.
bool IsTakenByStatus(std::string_view path, std::filesystem::file_status link, FolderLookup &lookup);

} // namespace sorvane
