#include "run/outputpath.h"

#include "failure.h"
#include "options/optionset.h"
#include "paths/folderlookup.h"
#include "paths/pathtext.h"
#include "settings/atomicfile.h"
#include "system/platform.h"

#include <algorithm>
#include <unordered_set>

namespace sorvane {
namespace {

std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

std::filesystem::path NativePath(std::string_view bytes)
{
    return PathFromByteString(std::string(bytes));
}

std::string WithNewNamePrefix(std::string_view path, PathRule rule)
{
    std::string result(FolderPart(path, rule));
    result += NewNamePrefix;
    result += NamePart(path, rule);
    return result;
}

namespace fs = std::filesystem;

fs::path CanonicalFolder(const fs::path &folder)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

// Where the name begins in a path's bytes: after its folder.
std::size_t NameStart(std::string_view path)
{
    return FolderPart(path, NativePathRule).size();
}

// Whether a folder, or a link to one, lies at the path whose own status
// (links not followed) is `link`.
bool IsFolder(std::string_view path, fs::file_status link, FolderLookup &lookup)
{
    return fs::is_symlink(link) ? fs::is_directory(lookup.status(path)) : fs::is_directory(link);
}

bool IsTakenName(std::string_view path, fs::file_status link, FolderLookup &lookup)
{
    return fs::exists(link) && !IsFolder(path, link, lookup);
}

// The nearest folder of the path that exists, or the path itself; empty when nothing of it exists.
fs::path NearestExisting(const fs::path &path)
{
    std::error_code error;
    for (fs::path at = fs::absolute(path.empty() ? fs::path(".") : path, error); !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error)))
            return at;
        if (at == at.parent_path())
            break;
    }
    return {};
}

// Decides outputs under one set of options, on the paths' bytes. What the
// refusals read from the file system is looked up once per folder: for one
// decision, or for a whole plan, during which nothing is made.
class OutputChecks
{
public:
    explicit OutputChecks(const OptionSet &options) : m_options(options), m_extension(OutputExtension(options)) {}

    // Resolves the output and the refusal of one source; a name asked about
    // twice in a row (resolved, then refused) is looked up once.
    OutputDecision decide(const fs::path &source, const fs::path &sourceRoot, const NameTest &isTaken);
    QString refusalOf(const fs::path &source, std::string_view output, const NameTest &isTaken);
    FileKeys &keys() { return m_keys; }
    // IsTakenName() from the status below.
    bool isTakenName(std::string_view path) { return IsTakenName(path, linkStatus(path), m_lookup); }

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
    QString cannotMakeReason(std::string_view output);
    // The path's own status, looked up once when asked about twice in a row.
    fs::file_status linkStatus(std::string_view path);

    const OptionSet &m_options;
    const std::optional<std::string> m_extension;
    FileKeys m_keys;
    FolderLookup m_lookup;
    std::string m_lastPath;
    fs::file_status m_lastStatus;
    std::string m_lastAsked; // the name the decision in progress last asked about, and the answer
    bool m_lastTaken = false;
    std::unordered_map<std::string, Folder, TextHash, std::equal_to<>> m_folders; // by the spelling of the folder
};

QString OutputChecks::refusalOf(const fs::path &source, std::string_view output, const NameTest &isTaken)
{
    std::error_code error;
    const bool taken = isTaken(output);
    // Only a name that is taken can be the source under another name (a link).
    if (m_keys.same(output, PathByteString(source)) || (taken && fs::equivalent(NativePath(output), source, error)))
        return OutputIsSourceReason;
    if (m_options.destinationMode() != DestinationMode::BesideOverwriting && taken)
        return OutputNameTakenReason;
    if (m_options.destinationMode() == DestinationMode::BesideOverwriting && IsWriteProtected(QtPath(NativePath(output))))
        return OutputWriteProtectedReason;
    return cannotMakeReason(output);
}

const OutputChecks::Folder &OutputChecks::folder(std::string_view output)
{
    const std::string_view spelling = output.substr(0, NameStart(output));
    auto known = m_folders.find(spelling);
    if (known != m_folders.end())
        return known->second;
    std::error_code error;
    Folder facts;
    const fs::path nearest = NearestExisting(NativePath(spelling).parent_path());
    facts.usable = fs::is_directory(nearest, error);
    if (facts.usable) {
        facts.maxNameBytes = MaxFileNameBytes(nearest);
        facts.maxPathBytes = MaxPathBytes(nearest);
    }
    return m_folders.emplace(spelling, facts).first->second;
}

fs::file_status OutputChecks::linkStatus(std::string_view path)
{
    if (m_lastPath.empty() || m_lastPath != path) {
        m_lastStatus = m_lookup.linkStatus(path);
        m_lastPath = path;
    }
    return m_lastStatus;
}

// Why the output cannot be made at all, or empty text.
QString OutputChecks::cannotMakeReason(std::string_view output)
{
    if (IsFolder(output, linkStatus(output), m_lookup))
        return OutputIsFolderReason;
    const Folder &facts = folder(output);
    if (!facts.usable)
        return OutputFolderBlockedReason;
    const std::string_view name = NamePart(output, NativePathRule);
    const std::size_t partialLength = PartialNamePrefix.size() + PartialRandomLength + Extension(name, NativePathRule).size();
    const std::size_t nameLength = std::max<std::size_t>(name.size(), partialLength);
    const std::size_t pathLength = output.size() - name.size() + nameLength;
    if (nameLength > facts.maxNameBytes || pathLength >= facts.maxPathBytes)
        return OutputNameTooLongReason;
    return {};
}

// A path as mode 3 reads it: absolute, "." and ".." worked out on the spelling.
fs::path SpelledAbsolute(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

fs::path CommonStart(const fs::path &a, const fs::path &b)
{
    fs::path common;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y)
        common /= *x;
    return common;
}

// The source's folders below `root`; empty when it lies directly in it, or
// not below it at all (an output never climbs out of the chosen folder).
fs::path SubfolderBelow(const fs::path &root, const fs::path &source)
{
    const fs::path subfolder = SpelledAbsolute(source).parent_path().lexically_relative(root);
    if (subfolder.empty() || subfolder == "." || *subfolder.begin() == "..")
        return {};
    return subfolder;
}

// The folder the output goes into in modes 2 and 3.
fs::path ChosenFolderFor(const OptionSet &options, const fs::path &source, const fs::path &sourceRoot)
{
    if (options.destinationMode() != DestinationMode::IntoFolderTree)
        return options.C1_03;
    const fs::path subfolder = SubfolderBelow(sourceRoot, source);
    return subfolder.empty() ? options.C1_03 : options.C1_03 / subfolder;
}

// ResolveOutputPath() with the output extension already worked out, on the output's bytes.
std::string Resolve(const OptionSet &options, const std::optional<std::string> &extension, const fs::path &source,
                    const fs::path &sourceRoot, const NameTest &isFile)
{
    const QByteArray folderBytes
        = IntoChosenFolder(options.destinationMode()) ? PathBytes(ChosenFolderFor(options, source, sourceRoot)) : QByteArray();
    return ResolveOutputPath(PathByteString(source), options.destinationMode(), View(folderBytes), extension,
                             NativePathRule, isFile);
}

// A test on paths asked about on their bytes; it holds on to `test`, which must outlive it.
NameTest OnBytes(const FileTest &test)
{
    return [&test](std::string_view path) { return test(NativePath(path)); };
}

OutputDecision OutputChecks::decide(const fs::path &source, const fs::path &sourceRoot, const NameTest &isTaken)
{
    m_lastAsked.clear();
    const NameTest takenOnce = [this, &isTaken](std::string_view path) {
        if (m_lastAsked.empty() || m_lastAsked != path) {
            m_lastTaken = isTaken(path);
            m_lastAsked = path;
        }
        return m_lastTaken;
    };
    std::string output = Resolve(m_options, m_extension, source, sourceRoot, takenOnce);
    QString refusal = refusalOf(source, output, takenOnce);
    return {PathFromByteString(std::move(output)), std::move(refusal)};
}

} // namespace

std::string ResolveOutputPath(std::string_view source, DestinationMode mode, std::string_view folderText,
                              const std::optional<std::string> &extension, PathRule rule,
                              const std::function<bool(std::string_view)> &isFile)
{
    const std::string_view name = NamePart(source, rule);
    const std::string outputName = extension ? ChangeExtension(name, *extension, rule) : std::string(name);
    std::string output;
    if (IntoChosenFolder(mode)) {
        output = folderText;
        if (output.empty() || output.back() != FolderSeparator(rule))
            output += FolderSeparator(rule);
    } else {
        output = FolderPart(source, rule);
    }
    output += outputName;
    if (mode != DestinationMode::BesideOverwriting && isFile(output))
        return WithNewNamePrefix(output, rule);
    return output;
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
    return IsTakenName(bytes, lookup.linkStatus(bytes), lookup);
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
        std::string canonical = PathBytes(CanonicalFolder(NativePath(folder).parent_path())).toStdString();
        if (canonical.empty() || canonical.back() != char(fs::path::preferred_separator))
            canonical += char(fs::path::preferred_separator);
        known = m_folders.emplace(folder, std::move(canonical)).first;
    }
    m_last = &*known;
    return known->second;
}

const std::string &FileKeys::of(std::string_view path)
{
    // Split on the last separator as text: the cache is found without making
    // a path object (which would cost more than the lookup).
    const std::size_t nameStart = NameStart(path);
    m_key = folderKey(path.substr(0, nameStart));
    m_key += path.substr(nameStart);
    return m_key;
}

bool FileKeys::same(std::string_view a, std::string_view b)
{
    const std::size_t aName = NameStart(a);
    const std::size_t bName = NameStart(b);
    return a.substr(aName) == b.substr(bName) && folderKey(a.substr(0, aName)) == folderKey(b.substr(0, bName));
}

std::optional<std::string> OutputExtension(const OptionSet &options)
{
    if (EffectiveRow(options.C3_01) == 0)
        return std::nullopt;
    return '.' + AsciiLower(options.C3_01.selectedColumn(0)).toStdString();
}

std::filesystem::path CommonSourceFolder(const std::vector<std::filesystem::path> &sources)
{
    std::optional<fs::path> common;
    for (const fs::path &source : sources) {
        const fs::path folder = SpelledAbsolute(source).parent_path();
        common = common ? CommonStart(*common, folder) : folder;
    }
    return common.value_or(fs::path());
}

std::filesystem::path ResolveOutputPath(const OptionSet &options, const std::filesystem::path &source,
                                        const std::filesystem::path &sourceRoot, const FileTest &isFile)
{
    return PathFromByteString(Resolve(options, OutputExtension(options), source, sourceRoot, OnBytes(isFile)));
}

std::vector<std::filesystem::path> OutputCandidates(const OptionSet &options, const std::filesystem::path &source,
                                                    const std::filesystem::path &sourceRoot)
{
    std::vector<fs::path> names{ResolveOutputPath(options, source, sourceRoot, [](const fs::path &) { return false; })};
    if (options.destinationMode() != DestinationMode::BesideOverwriting)
        names.push_back(ResolveOutputPath(options, source, sourceRoot, [](const fs::path &) { return true; }));
    return names;
}

void PrepareDestinationFolder(const OptionSet &options)
{
    if (!IntoChosenFolder(options.destinationMode()))
        return;
    if (options.C1_03.empty())
        throw Failure(QStringLiteral("保存先のフォルダが指定されていません"));
    std::error_code ignored; // a folder that cannot be made shows up as each conversion's failure
    std::filesystem::create_directories(options.C1_03, ignored);
}

QString OutputFolders::make(const OptionSet &options, const std::filesystem::path &output)
{
    if (options.destinationMode() != DestinationMode::IntoFolderTree)
        return {};
    std::vector<fs::path> missing; // deepest first
    std::error_code error;
    for (fs::path folder = output.parent_path();
         folder.has_relative_path() && !fs::exists(fs::symlink_status(folder, error)); folder = folder.parent_path())
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (fs::create_directory(*folder, error))
            m_made.push_back(*folder);
        else if (error)
            return OutputFolderNotMadeReason + QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
    }
    return {};
}

void OutputFolders::removeEmpty()
{
    std::error_code ignored; // a folder that holds something stays
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder) // each was made after those above it
        if (fs::is_directory(fs::symlink_status(*folder, ignored)))
            fs::remove(*folder, ignored);
    m_made.clear();
}

void PrepareOutputFolder(const OptionSet &options, const std::filesystem::path &output)
{
    if (options.destinationMode() != DestinationMode::IntoFolder)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(output.parent_path(), ignored);
}

QString RefusalOf(const OptionSet &options, const std::filesystem::path &source, const std::filesystem::path &output,
                  const FileTest &isTaken)
{
    return OutputChecks(options).refusalOf(source, PathByteString(output), OnBytes(isTaken));
}

OutputDecision DecideOutput(const OptionSet &options, const std::filesystem::path &source,
                            const std::filesystem::path &sourceRoot, const FileTest &isTaken)
{
    return OutputChecks(options).decide(source, sourceRoot, OnBytes(isTaken));
}

void PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources, const PlannedOutput &each)
{
    // Only the folder-keeping mode reads the sources' common folder.
    const fs::path sourceRoot
        = options.destinationMode() == DestinationMode::IntoFolderTree ? CommonSourceFolder(sources) : fs::path();
    OutputChecks checks(options);
    std::unordered_set<std::string, TextHash, std::equal_to<>> planned; // the outputs' keys
    planned.reserve(sources.size());
    const NameTest isTaken = [&](std::string_view path) {
        return planned.contains(checks.keys().of(path)) || checks.isTakenName(path);
    };
    for (const fs::path &source : sources) {
        OutputDecision decision = checks.decide(source, sourceRoot, isTaken);
        // Only in mode 1 can a planned output come again: elsewhere it is a taken name.
        if (decision.refusal.isEmpty() && !planned.insert(checks.keys().of(PathByteString(decision.output))).second)
            decision.refusal = OutputOfEarlierSourceReason;
        if (!each(source, decision))
            return;
    }
}

std::vector<PlannedConversion> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources)
{
    std::vector<PlannedConversion> plan;
    PlanBatch(options, sources, [&](const fs::path &source, const OutputDecision &decision) {
        plan.push_back({source, decision.output, decision.refusal, BuildCommandLine(options, source, decision.output)});
        return true;
    });
    return plan;
}

} // namespace sorvane
