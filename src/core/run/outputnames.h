#pragma once

#include "paths/filekeys.h"
#include "paths/pathparts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class OptionSet;
enum class DestinationMode;

// Put in front of an output name that is taken: "変換 ～ " in UTF-8.
inline constexpr std::string_view NewNamePrefix = "\xE5\xA4\x89\xE6\x8F\x9B \xEF\xBD\x9E ";

// Where outputs are put and how they are named: beside the source or in the
// chosen folder, with the format's extension, and a new name where one is taken.

// Where one source's output goes, on path bytes under `rule`, in destination
// `mode` (in the modes into the chosen folder `folderText` is that folder, in
// IntoFolderTree the source's own folder below it); `extension` replaces the
// source's own, std::nullopt keeps the source's.
// `isFile` says whether a regular file lies at a path;
// a folder of the output's name does not count. The new-name prefix is put
// on once, whether or not the prefixed name is free.
std::string ResolveOutputPath(std::string_view source, DestinationMode mode, std::string_view folderText,
                              const std::optional<std::string> &extension, PathRule rule,
                              const std::function<bool(std::string_view)> &isFile);

// The output extension the format list asks for: ".mp3" from "MP3,...";
// std::nullopt when the list keeps the source's (its row 0, or no row chosen).
std::optional<std::string> OutputExtension(const OptionSet &options);

// The deepest folder that holds every source: mode 3 makes each source's
// folders below it again below the chosen folder. Sources count as absolute
// paths with "." and ".." worked out on their spelling; links are not
// followed, so the tree is the one the sources were named by. Worked out once
// per run from the whole list; empty for no sources.
std::filesystem::path CommonSourceFolder(const std::vector<std::filesystem::path> &sources);

// ResolveOutputPath() on the options and the platform's paths. `sourceRoot`
// is CommonSourceFolder() of the run's sources; only IntoFolderTree reads it.
std::filesystem::path ResolveOutputPath(const OptionSet &options, const std::filesystem::path &source,
                                        const std::filesystem::path &sourceRoot, const FileTest &isFile = IsTakenName);

// Every name the source's output can get: its own name and, in the modes
// that never overwrite, the new name it gets when that one is taken.
std::vector<std::filesystem::path> OutputCandidates(const OptionSet &options, const std::filesystem::path &source,
                                                    const std::filesystem::path &sourceRoot);

// The folder the source's output goes into in the modes with a chosen
// folder (its bytes); empty in the others, where it goes beside the source.
// The same for every source of one folder.
std::string OutputFolderBytes(const OptionSet &options, const std::filesystem::path &source,
                              const std::filesystem::path &sourceRoot);

// ResolveOutputPath() with the output extension and OutputFolderBytes()
// already worked out, on the output's bytes.
std::string ResolveOutputBytes(const OptionSet &options, const std::optional<std::string> &extension,
                               const std::filesystem::path &source, std::string_view outputFolder,
                               const NameTest &isFile);

} // namespace sorvane
