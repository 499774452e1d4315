#pragma once

#include "paths/filekeys.h"
#include "paths/folderlookup.h"
#include "paths/pathtext.h"
#include "failures.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane {

class OptionSet;

// Where a source goes, or why it is not converted (refusal not empty).
struct OutputDecision
{
    std::filesystem::path output;
    QString refusal;
    FailureKind refusalKind = FailureKind::None;
    bool upToDate = false; // the folder-sync mode converts nothing: the output is as it would be
};

// Decides outputs under one set of options, on the paths' bytes. What the
// refusals read from the file system is looked up once per folder: for one
// decision, or for a whole plan, during which nothing is made.
class OutputChecks
{
public:
    explicit OutputChecks(const OptionSet &options);

    // Resolves the output and the refusal of one source; a name asked about
    // twice in a row (resolved, then refused) is looked up once.
    OutputDecision decide(const std::filesystem::path &source, const std::filesystem::path &sourceRoot, const NameTest &isTaken);
    FailureReason refusalOf(const std::filesystem::path &source, std::string_view output, const NameTest &isTaken);
    FileKeys &keys() { return m_keys; }
    // IsTakenName() from the status below.
    bool isTakenName(std::string_view path) { return IsTakenByStatus(path, linkStatus(path), m_lookup); }
    // Whether something, even a dangling link, is at `path`.
    bool exists(std::string_view path) { return std::filesystem::exists(linkStatus(path)); }

private:
    // The nearest existing folder on the way to an output's folder.
    struct Folder
    {
        bool usable = false; // a folder, not something else in the way
        std::size_t maxNameBytes = 0;
        std::size_t maxPathBytes = 0;
    };
    // What is known about the folder `output` goes into.
    const Folder &folder(std::string_view output);
    FailureReason cannotMakeReason(std::string_view output);
    const std::string &outputFolder(const std::filesystem::path &source, const std::filesystem::path &sourceRoot);
    // The path's own status, looked up once when asked about twice in a row.
    std::filesystem::file_status linkStatus(std::string_view path);

    const OptionSet &m_options;
    const std::optional<std::string> m_extension;
    FileKeys m_keys;
    FolderLookup m_lookup;
    std::string m_lastPath;
    std::filesystem::file_status m_lastStatus;
    std::string m_outputFolderOf; // the folder of the last source, as spelled, with its root and OutputFolderBytes()
    std::string m_outputFolderRoot;
    std::string m_outputFolder;
    std::string m_lastAsked; // the name the decision in progress last asked about, and the answer
    bool m_lastTaken = false;
    std::unordered_map<std::string, Folder, TextHash, std::equal_to<>> m_folders; // by the spelling of the folder
};

// Why `output`, decided for `source` beforehand (by a plan made elsewhere),
// cannot be used, or kind None: the refusals of DecideOutput, where in the
// modes that never overwrite a taken name is refused instead of renamed.
FailureReason RefusalOf(const OptionSet &options, const std::filesystem::path &source, const std::filesystem::path &output,
                  const FileTest &isTaken);

// Resolves the output with `isTaken` and refuses a source that would be its
// own output, in modes 0, 2 and 3 one whose prefixed name is taken as well, in
// mode 1 one whose output is a file the user has write-protected, and one
// whose output cannot be made at all: a folder of that name, something
// other than a folder on the way to it, a name too long for the file system.
OutputDecision DecideOutput(const OptionSet &options, const std::filesystem::path &source,
                            const std::filesystem::path &sourceRoot, const FileTest &isTaken);

} // namespace sorvane
