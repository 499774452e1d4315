/*
 * Works out where each conversion's output goes and whether it may be made. The byte-level
 * ResolveOutputPath builds the path from the source name, an optional new extension and the mode,
 * and prefixes the name when it is taken, except in mode 1. The OptionSet overload feeds it the
 * chosen folder and C3_01's extension. In FolderTreeMode that folder gains the source's subfolders
 * below the batch's common root. DecideOutput pairs a path with a refusal reason, and PlanBatch
 * walks the sources in order with a shared set of planned keys. OutputFolders records the folders
 * it makes so that removeEmpty can take them away again.
 */
#include "outputpath.h"

#include "atomicfile.h"
#include "failure.h"
#include "optionset.h"
#include "pathtext.h"
#include "platform.h"

#include <algorithm>
#include <set>

namespace sorvane {
namespace {

std::string_view View(const QByteArray &bytes)
{
    // The view borrows the bytes and is valid only while `bytes` lives.
    return {bytes.constData(), std::size_t(bytes.size())};
}

std::filesystem::path NativePath(std::string_view bytes)
{
    return PathFromBytes(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

std::string WithNewNamePrefix(std::string_view path, PathRule rule)
{
    // With prefix P, "dir/a.mp3" becomes "dir/Pa.mp3": the folder is unchanged and the prefix goes
    // before the name.
    std::string result(FolderPart(path, rule));
    result += NewNamePrefix;
    result += NamePart(path, rule);
    return result;
}

namespace fs = std::filesystem;

bool IsSamePath(const fs::path &a, const fs::path &b)
{
    std::error_code error;
    // Keys match two spellings of one folder even when the output does not exist yet. equivalent()
    // also catches other links to one file, and reports false when either path is missing.
    return FileKey(a) == FileKey(b) || fs::equivalent(a, b, error);
}

fs::path CanonicalFolder(const fs::path &folder)
{
    std::error_code error;
    // An empty folder means the current one, so a bare name gets a key in the working folder.
    const fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    // weakly_canonical resolves the part that exists and keeps the rest. On an error, the spelled
    // absolute path, normalised, is used instead.
    return error ? absolute.lexically_normal() : canonical;
}

fs::path KeyIn(const fs::path &canonicalFolder, const fs::path &path)
{
    return canonicalFolder / path.filename();
}

// The nearest folder of the path that exists, or the path itself; empty when nothing of it exists.
fs::path NearestExisting(const fs::path &path)
{
    std::error_code error;
    // Walks up one parent at a time. symlink_status makes a dangling link count as existing.
    for (fs::path at = fs::absolute(path.empty() ? fs::path(".") : path, error); !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error)))
            return at;
        // The root is its own parent, so the walk stops there.
        if (at == at.parent_path())
            break;
    }
    return {};
}

std::size_t PartialNameLength(const fs::path &output)
{
    const QByteArray name = PathBytes(output.filename());
    // The longest name a partial file for this output takes: the prefix, the random part and the
    // output's extension.
    return PartialNamePrefix.size() + PartialRandomLength + Extension(View(name), NativePathRule).size();
}

// Why the output cannot be made at all, or empty text.
QString CannotMakeReason(const fs::path &output)
{
    std::error_code error;
    if (fs::is_directory(output, error))
        return OutputIsFolderReason;
    const fs::path folder = NearestExisting(output.parent_path());
    if (!fs::is_directory(folder, error))
        return OutputFolderBlockedReason;
    // Both the final name and the partial name must fit in the folder, so the longer one is
    // checked.
    const std::size_t nameLength = std::max<std::size_t>(PathBytes(output.filename()).size(), PartialNameLength(output));
    // For "/d/out.mp3" with a 12-byte partial name: 10 - 7 + 12 = 15 bytes.
    const std::size_t pathLength = PathBytes(output).size() - PathBytes(output.filename()).size() + nameLength;
    // The limits are asked of the nearest existing folder, since the output's own folder may not
    // exist yet.
    if (nameLength > MaxFileNameBytes(folder) || pathLength >= MaxPathBytes(folder))
        return OutputNameTooLongReason;
    return {};
}

// A path as mode 3 reads it: absolute, "." and ".." worked out on the spelling.
fs::path SpelledAbsolute(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // No links are followed, so ".." undoes the folder as spelled, not as the system resolves it.
    return (error ? path : absolute).lexically_normal();
}

fs::path CommonStart(const fs::path &a, const fs::path &b)
{
    fs::path common;
    // Compares element by element: /a/b/c and /a/b/d give /a/b, and different roots give an empty
    // path.
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y)
        common /= *x;
    return common;
}

// The source's folders below `root`; empty when it lies directly in it, or
// not below it at all (an output never climbs out of the chosen folder).
fs::path SubfolderBelow(const fs::path &root, const fs::path &source)
{
    const fs::path subfolder = SpelledAbsolute(source).parent_path().lexically_relative(root);
    // lexically_relative gives empty for paths it cannot relate, "." for a source directly in
    // root, and a leading ".." for one outside it.
    if (subfolder.empty() || subfolder == "." || *subfolder.begin() == "..")
        return {};
    return subfolder;
}

// The folder the output goes into in modes 2 and 3.
fs::path ChosenFolderFor(const OptionSet &options, const fs::path &source, const fs::path &sourceRoot)
{
    // In every other mode the output goes straight into C1_03.
    if (options.destinationMode() != FolderTreeMode)
        return options.C1_03;
    const fs::path subfolder = SubfolderBelow(sourceRoot, source);
    // With root /m, source /m/x/y/a.wav and C1_03 /out, the folder is /out/x/y.
    return subfolder.empty() ? options.C1_03 : options.C1_03 / subfolder;
}

} // namespace

std::string ResolveOutputPath(std::string_view source, int mode, std::string_view folderText,
                              const std::optional<std::string> &extension, PathRule rule,
                              const std::function<bool(std::string_view)> &isFile)
{
    const std::string_view name = NamePart(source, rule);
    const std::string outputName = extension ? ChangeExtension(name, *extension, rule) : std::string(name);
    std::string output;
    if (IntoChosenFolder(mode)) {
        output = folderText;
        // A separator is added unless the folder text already ends with one. An empty text
        // therefore gives a path that starts with the separator.
        if (output.empty() || output.back() != FolderSeparator(rule))
            output += FolderSeparator(rule);
    } else {
        output = FolderPart(source, rule);
    }
    output += outputName;
    // Only one prefixed name is tried. Whether it is taken too is judged later in RefusalOf.
    if (mode != 1 && isFile(output))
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
    std::error_code error;
    // symlink_status makes a dangling link count as taken. is_directory follows links, so a link
    // to a folder does not count.
    return fs::exists(fs::symlink_status(path, error)) && !fs::is_directory(path, error);
}

std::filesystem::path FileKey(const std::filesystem::path &path)
{
    // Only the folder is made canonical, and the name is not resolved, so a link and its target
    // get different keys.
    return KeyIn(CanonicalFolder(path.parent_path()), path);
}

std::filesystem::path FileKeys::of(const std::filesystem::path &path)
{
    const fs::path folder = path.parent_path();
    // Canonical folders are cached by their spelling, so each folder is resolved once per
    // FileKeys.
    auto known = m_folders.find(folder);
    if (known == m_folders.end())
        known = m_folders.emplace(folder, CanonicalFolder(folder)).first;
    return KeyIn(known->second, path);
}

std::optional<std::string> OutputExtension(const OptionSet &options)
{
    // Row 0 of C3_01, as EffectiveRow reads it, keeps the source's extension.
    if (EffectiveRow(options.C3_01) == 0)
        return std::nullopt;
    // A chosen column "MP3" gives ".mp3".
    return '.' + AsciiLower(options.C3_01.selectedColumn(0)).toStdString();
}

std::filesystem::path CommonSourceFolder(const std::vector<std::filesystem::path> &sources)
{
    std::optional<fs::path> common;
    for (const fs::path &source : sources) {
        // The paths are taken as spelled, so sources reached through links are grouped by how they
        // were given.
        const fs::path folder = SpelledAbsolute(source).parent_path();
        common = common ? CommonStart(*common, folder) : folder;
    }
    // An empty source list gives an empty path.
    return common.value_or(fs::path());
}

std::filesystem::path ResolveOutputPath(const OptionSet &options, const std::filesystem::path &source,
                                        const std::filesystem::path &sourceRoot, const FileTest &isFile)
{
    const QByteArray sourceBytes = PathBytes(source);
    const QByteArray folderBytes = PathBytes(ChosenFolderFor(options, source, sourceRoot));
    return NativePath(ResolveOutputPath(View(sourceBytes), options.destinationMode(), View(folderBytes),
                                        OutputExtension(options), NativePathRule,
                                        [&](std::string_view path) { return isFile(NativePath(path)); }));
}

std::vector<std::filesystem::path> OutputCandidates(const OptionSet &options, const std::filesystem::path &source,
                                                    const std::filesystem::path &sourceRoot)
{
    // The first candidate assumes nothing is taken, which gives the plain name. The second assumes
    // it is taken, which gives the prefixed name. Mode 1 never renames, so it has one candidate.
    std::vector<fs::path> names{ResolveOutputPath(options, source, sourceRoot, [](const fs::path &) { return false; })};
    if (options.destinationMode() != 1)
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
    if (options.destinationMode() != FolderTreeMode)
        return {};
    // Collects the missing folders from the output's folder upward. has_relative_path stops the
    // walk at the root.
    std::vector<fs::path> missing; // deepest first
    std::error_code error;
    for (fs::path folder = output.parent_path();
         folder.has_relative_path() && !fs::exists(fs::symlink_status(folder, error)); folder = folder.parent_path())
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        // create_directory returns false without an error when the folder already exists. Only
        // folders made here are recorded.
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
    // The record is cleared either way, so a second call removes nothing.
    m_made.clear();
}

void PrepareOutputFolder(const OptionSet &options, const std::filesystem::path &output)
{
    // Only mode 2 makes the output's folder here, and failures are ignored.
    if (options.destinationMode() != 2)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(output.parent_path(), ignored);
}

QString RefusalOf(const OptionSet &options, const std::filesystem::path &source, const std::filesystem::path &output,
                  const FileTest &isTaken)
{
    // The same-path check comes first, so a source is refused as itself rather than as a taken
    // name.
    if (IsSamePath(output, source))
        return OutputIsSourceReason;
    if (options.destinationMode() != 1 && isTaken(output))
        return OutputNameTakenReason;
    // In mode 1 an existing output is not refused for being there; only a write-protected one is.
    if (options.destinationMode() == 1 && IsWriteProtected(QtPath(output)))
        return OutputWriteProtectedReason;
    return CannotMakeReason(output);
}

OutputDecision DecideOutput(const OptionSet &options, const std::filesystem::path &source,
                            const std::filesystem::path &sourceRoot, const FileTest &isTaken)
{
    // The same isTaken test picks the name and then judges it, so a prefixed name that is taken
    // too is refused.
    const fs::path output = ResolveOutputPath(options, source, sourceRoot, isTaken);
    return {output, RefusalOf(options, source, output, isTaken)};
}

void PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources, const PlannedOutput &each)
{
    const fs::path sourceRoot = CommonSourceFolder(sources);
    FileKeys keys;
    std::set<fs::path> planned;
    // Outputs planned earlier in this batch count as taken, so two sources never get one output
    // whatever their spelling.
    const FileTest isTaken = [&](const fs::path &path) { return planned.contains(keys.of(path)) || IsTakenName(path); };
    for (const fs::path &source : sources) {
        const OutputDecision decision = DecideOutput(options, source, sourceRoot, isTaken);
        // Refused outputs are not reserved, so a later source may still take that name.
        if (decision.refusal.isEmpty())
            planned.insert(keys.of(decision.output));
        each(source, decision);
    }
}

std::vector<PlannedConversion> PlanBatch(const OptionSet &options, const std::vector<std::filesystem::path> &sources)
{
    std::vector<PlannedConversion> plan;
    PlanBatch(options, sources, [&](const fs::path &source, const OutputDecision &decision) {
        plan.push_back({source, decision.output, decision.refusal, BuildCommandLine(options, source, decision.output)});
    });
    return plan;
}

} // namespace sorvane
