#pragma once

#include "converter/commandline.h"
#include "paths/pathparts.h"
#include "paths/pathtext.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvane {

class OptionSet;
enum class DestinationMode;

// Put in front of an output name that is taken: "変換 ～ " in UTF-8.
inline constexpr std::string_view NewNamePrefix = "\xE5\xA4\x89\xE6\x8F\x9B \xEF\xBD\x9E ";

// Why a source is not converted at all.
inline const QString OutputIsSourceReason =
    QStringLiteral("出力先が変換元のファイルそのものになるため、変換しませんでした");
inline const QString OutputNameTakenReason = QStringLiteral("出力先の名前が既に使われています");
inline const QString OutputWriteProtectedReason = QStringLiteral("上書きする出力先のファイルが書き込み禁止になっています");
inline const QString OutputIsFolderReason = QStringLiteral("出力先の名前のフォルダがあるため保存できません");
inline const QString OutputFolderBlockedReason =
    QStringLiteral("出力先のフォルダの途中にフォルダでないものがあるため保存できません");
inline const QString OutputNameTooLongReason = QStringLiteral("出力先の名前が長すぎます");
inline const QString OutputFolderNotMadeReason = QStringLiteral("出力先のフォルダを作れませんでした");
inline const QString OutputOfEarlierSourceReason =
    QStringLiteral("同じ出力先に変換する変換元が先にあるため、変換しませんでした");

// The converter writes to a hidden name beside the output until it is done:
// PartialNamePrefix, PartialRandomLength letters and digits, the output's extension.
inline constexpr std::string_view PartialNamePrefix = ".sorvane-";
inline constexpr std::size_t PartialRandomLength = 10;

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

using FileTest = std::function<bool(const std::filesystem::path &)>;
// The same on a path's bytes (see PathBytes).
using NameTest = std::function<bool(std::string_view)>;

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
// looked up once. Keys made here compare only with each other.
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

// The output extension the format list asks for: ".mp3" from "MP3,...";
// std::nullopt when the list keeps the source's (its row 0, or no row chosen).
std::optional<std::string> OutputExtension(const OptionSet &options);

// The deepest folder that holds every source: mode 3 makes each source's
// folders below it again below the chosen folder. Sources count as absolute
// paths with "." and ".." worked out on their spelling; links are not
// followed, so the tree is the one the sources were named by. Worked out once
// per run from the whole list; empty for no sources.
std::filesystem::path CommonSourceFolder(const std::vector<std::filesystem::path> &sources);

// The same on the options and the platform's paths. `sourceRoot` is
// CommonSourceFolder() of the run's sources; only mode 3 reads it.
std::filesystem::path ResolveOutputPath(const OptionSet &options, const std::filesystem::path &source,
                                        const std::filesystem::path &sourceRoot, const FileTest &isFile = IsTakenName);

// Every name the source's output can get: its own name and, in the modes
// that never overwrite, the new name it gets when that one is taken.
std::vector<std::filesystem::path> OutputCandidates(const OptionSet &options, const std::filesystem::path &source,
                                                    const std::filesystem::path &sourceRoot);

// Once per run, before the first source: in modes 2 and 3 creates the
// destination folder with every missing folder above it. Throws Failure when
// those modes have no folder text.
void PrepareDestinationFolder(const OptionSet &options);

// The folders a run in mode 3 makes below the destination, each just before
// a source is converted into it. Those still empty at the end of the run
// (every conversion into them failed or was stopped) are removed again, so
// the run leaves only the folders its outputs needed.
class OutputFolders
{
public:
    // In mode 3 makes the missing folders above `output`. Returns why one
    // cannot be made, or empty text.
    QString make(const OptionSet &options, const std::filesystem::path &output);
    // Removes the folders made here that are empty.
    void removeEmpty();

private:
    std::vector<std::filesystem::path> m_made;
};

// Where a source goes, or why it is not converted (refusal not empty).
struct OutputDecision
{
    std::filesystem::path output;
    QString refusal;
};

// Why `output`, decided for `source` beforehand (by a plan made elsewhere),
// cannot be used, or empty text: the refusals of DecideOutput, where in the
// modes that never overwrite a taken name is refused instead of renamed.
QString RefusalOf(const OptionSet &options, const std::filesystem::path &source, const std::filesystem::path &output,
                  const FileTest &isTaken);

// In mode 2, makes the folder of an output decided beforehand, with every
// missing folder above it, as a run makes its destination folder (mode 3
// makes each output's folders as it converts, see OutputFolders). A folder
// that cannot be made shows up as the conversion's failure.
void PrepareOutputFolder(const OptionSet &options, const std::filesystem::path &output);

// Resolves the output with `isTaken` and refuses a source that would be its
// own output, in modes 0, 2 and 3 one whose prefixed name is taken as well, in
// mode 1 one whose output is a file the user has write-protected, and one
// whose output cannot be made at all: a folder of that name, something
// other than a folder on the way to it, a name too long for the file system.
OutputDecision DecideOutput(const OptionSet &options, const std::filesystem::path &source,
                            const std::filesystem::path &sourceRoot, const FileTest &isTaken);

struct PlannedConversion
{
    std::filesystem::path source;
    std::filesystem::path output;
    QString refusal;
    CommandLine commandLine;
};

// What a run would do with `sources` in order if every conversion succeeded:
// an output planned for an earlier source counts as taken, whatever the
// spelling of the two sources' paths; in mode 1, which replaces a taken name,
// such a source is refused instead (a run never overwrites its own output).
// Hands each source's decision to `each` in list order as soon as it is made,
// so a long list is never held twice; the plan stops where `each` returns false.
using PlannedOutput = std::function<bool(const std::filesystem::path &source, const OutputDecision &decision)>;
void PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources, const PlannedOutput &each);
// The same, collected with each source's command line.
std::vector<PlannedConversion> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources);

} // namespace sorvane
