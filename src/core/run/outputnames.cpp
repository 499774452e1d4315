/*
 * Works out output paths from the options: the extension from the format list, the chosen folder
 * or the source's own folder, the folder tree below the common source folder in mode 3, and the
 * new-name prefix when a file already holds the name. The byte-level ResolveOutputPath is the
 * core. The option overloads feed it OutputExtension and OutputFolderBytes. OutputCandidates calls
 * it with a test that always answers free and one that always answers taken, to list every name a
 * source can end up with. CommonSourceFolder supplies the root that SubfolderBelow measures
 * against.
 */
#include "run/outputnames.h"

#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/pathtext.h"

namespace sorvane {

namespace fs = std::filesystem;

namespace {

std::string WithNewNamePrefix(std::string_view path, PathRule rule)
{
    std::string result(FolderPart(path, rule));
    result += NewNamePrefix;
    result += NamePart(path, rule);
    return result;
}

// A path as mode 3 reads it: absolute, "." and ".." worked out on the spelling.
fs::path SpelledAbsolute(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // If fs::absolute fails, the path is used as given; lexically_normal removes "." and ".." on
    // the text alone, without following links.
    return (error ? path : absolute).lexically_normal();
}

fs::path CommonStart(const fs::path &a, const fs::path &b)
{
    fs::path common;
    // Compares element by element; "/m/a/b" and "/m/a/c" give "/m/a", and paths on different roots
    // give an empty path.
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y)
        common /= *x;
    return common;
}

// The source's folders below `root`; empty when it lies directly in it, or
// not below it at all (an output never climbs out of the chosen folder).
fs::path SubfolderBelow(const fs::path &root, const fs::path &source)
{
    const fs::path subfolder = SpelledAbsolute(source).parent_path().lexically_relative(root);
    // Example: with root "/m", "/m/a/b/x.flac" gives "a/b"; "/n/x.flac" gives "../n" and so goes
    // directly into the chosen folder.
    if (subfolder.empty() || subfolder == "." || *subfolder.begin() == "..")
        return {};
    return subfolder;
}

// The folder the output goes into in modes 2 and 3.
fs::path ChosenFolderFor(const OptionSet &options, const fs::path &source, const fs::path &sourceRoot)
{
    if (!KeepsFolderTree(options.destinationMode()))
        return options.C1_03;
    const fs::path subfolder = SubfolderBelow(sourceRoot, source);
    return subfolder.empty() ? options.C1_03 : options.C1_03 / subfolder;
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
        // A separator is added only when missing; an empty folder text leaves the path starting at
        // a separator.
        if (output.empty() || output.back() != FolderSeparator(rule))
            output += FolderSeparator(rule);
    } else {
        output = FolderPart(source, rule);
    }
    output += outputName;
    // BesideOverwriting never renames; the other modes rename only when a file holds the exact
    // name.
    if (mode != DestinationMode::BesideOverwriting && isFile(output))
        return WithNewNamePrefix(output, rule);
    return output;
}

std::string OutputFolderBytes(const OptionSet &options, const fs::path &source, const fs::path &sourceRoot)
{
    return IntoChosenFolder(options.destinationMode()) ? PathByteString(ChosenFolderFor(options, source, sourceRoot))
                                                       : std::string();
}

std::string ResolveOutputBytes(const OptionSet &options, const std::optional<std::string> &extension,
                               const fs::path &source, std::string_view outputFolder, const NameTest &isFile)
{
    return ResolveOutputPath(PathByteString(source), options.destinationMode(), outputFolder, extension, NativePathRule,
                             isFile);
}

std::optional<std::string> OutputExtension(const OptionSet &options)
{
    // Row 0 or no chosen row keeps the source's extension.
    if (EffectiveRow(options.C3_01) == 0)
        return std::nullopt;
    // The first column of the chosen row, lowered, becomes the extension with a dot in front.
    return '.' + AsciiLower(options.C3_01.selectedColumn(0)).toStdString();
}

std::filesystem::path CommonSourceFolder(const std::vector<std::filesystem::path> &sources)
{
    std::optional<fs::path> common;
    std::string_view lastFolder; // sources come in runs from one folder, spelled alike: each run is read once
    for (const fs::path &source : sources) {
        const std::string_view spelling = FolderPart(PathByteString(source), NativePathRule);
        // Repeats of one folder spelling are skipped once a common folder exists; a source with no
        // folder part is always worked out.
        if (common && !spelling.empty() && spelling == lastFolder)
            continue;
        lastFolder = spelling;
        const fs::path folder = SpelledAbsolute(source).parent_path();
        // The first source's folder is the starting point that later folders narrow.
        common = common ? CommonStart(*common, folder) : folder;
    }
    // An empty list gives an empty path.
    return common.value_or(fs::path());
}

std::filesystem::path ResolveOutputPath(const OptionSet &options, const std::filesystem::path &source,
                                        const std::filesystem::path &sourceRoot, const FileTest &isFile)
{
    return PathFromByteString(ResolveOutputBytes(options, OutputExtension(options), source,
                                                 OutputFolderBytes(options, source, sourceRoot), OnBytes(isFile)));
}

std::vector<std::filesystem::path> OutputCandidates(const OptionSet &options, const std::filesystem::path &source,
                                                    const std::filesystem::path &sourceRoot)
{
    // A test that is never taken gives the plain name, and one that is always taken gives the
    // prefixed name; BesideOverwriting only ever gets the first.
    std::vector<fs::path> names{ResolveOutputPath(options, source, sourceRoot, [](const fs::path &) { return false; })};
    if (options.destinationMode() != DestinationMode::BesideOverwriting)
        names.push_back(ResolveOutputPath(options, source, sourceRoot, [](const fs::path &) { return true; }));
    return names;
}

} // namespace sorvane
