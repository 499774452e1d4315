/*
 * Decides where each source's output goes and why it might be refused. It caches file system facts
 * across calls so that a plan over many sources looks up each folder once. decide resolves the
 * name through ResolveOutputBytes with an isTaken test that remembers its last answer. refusalOf
 * then checks the same name for being the source itself, being taken, being write-protected and
 * being impossible to make, in that order. RefusalOf and DecideOutput each build a throwaway
 * OutputChecks for a single call.
 */
#include "run/outputchecks.h"

#include "options/optionset.h"
#include "paths/pathparts.h"
#include "run/outputnames.h"
#include "run/partialfile.h"
#include "settings/atomicfile.h"
#include "system/platform.h"

#include <algorithm>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// The nearest folder of the path that exists, or the path itself; empty when nothing of it exists.
fs::path NearestExisting(const fs::path &path)
{
    std::error_code error;
    // An empty path means the current folder; if fs::absolute fails it yields an empty path and
    // the loop does not run.
    for (fs::path at = fs::absolute(path.empty() ? fs::path(".") : path, error); !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error)))
            return at;
        // A root is its own parent, so the climb stops there.
        if (at == at.parent_path())
            break;
    }
    return {};
}

} // namespace

OutputChecks::OutputChecks(const OptionSet &options) : m_options(options), m_extension(OutputExtension(options))
{
}

FailureReason OutputChecks::refusalOf(const fs::path &source, std::string_view output, const NameTest &isTaken)
{
    std::error_code error;
    const bool taken = isTaken(output);
    // Only a name that is taken can be the source under another name (a link).
    if (m_keys.same(output, PathByteString(source)) || (taken && fs::equivalent(PathFromByteView(output), source, error)))
        return ReasonOf(FailureKind::OutputIsSource);
    // The resolver already put the new-name prefix on a taken name once, so in the modes that
    // never overwrite a name still taken here means the prefixed name is taken too.
    if (m_options.destinationMode() != DestinationMode::BesideOverwriting && taken)
        return ReasonOf(FailureKind::OutputNameTaken);
    if (m_options.destinationMode() == DestinationMode::BesideOverwriting && IsWriteProtected(QtPath(PathFromByteView(output))))
        return ReasonOf(FailureKind::OutputWriteProtected);
    return cannotMakeReason(output);
}

const OutputChecks::Folder &OutputChecks::folder(std::string_view output)
{
    // Facts are cached by the folder text as spelled, so two spellings of one folder are looked up
    // separately.
    const std::string_view spelling = output.substr(0, NameStart(output));
    auto known = m_folders.find(spelling);
    if (known != m_folders.end())
        return known->second;
    std::error_code error;
    Folder facts;
    const fs::path nearest = NearestExisting(PathFromByteView(spelling).parent_path());
    // Something that exists but is not a folder, or nothing at all (an empty path), makes the
    // folder unusable.
    facts.usable = fs::is_directory(nearest, error);
    if (facts.usable) {
        facts.maxNameBytes = MaxFileNameBytes(nearest);
        facts.maxPathBytes = MaxPathBytes(nearest);
    }
    // The key is copied into a string; references into an unordered_map stay valid when it grows,
    // so callers may keep the returned one.
    return m_folders.emplace(spelling, facts).first->second;
}

fs::file_status OutputChecks::linkStatus(std::string_view path)
{
    // An empty path never hits the cache.
    if (m_lastPath.empty() || m_lastPath != path) {
        m_lastStatus = m_lookup.linkStatus(path);
        m_lastPath = path;
    }
    return m_lastStatus;
}

// Why the output cannot be made at all, or empty text.
FailureReason OutputChecks::cannotMakeReason(std::string_view output)
{
    if (IsFolder(output, linkStatus(output), m_lookup))
        return ReasonOf(FailureKind::OutputIsFolder);
    const Folder &facts = folder(output);
    if (!facts.usable)
        return ReasonOf(FailureKind::OutputFolderBlocked);
    const std::string_view name = NamePart(output, NativePathRule);
    // The output is first written under a partial name (prefix, random part, the name's
    // extension), so whichever of the two names is longer must fit.
    const std::size_t partialLength = PartialNamePrefix.size() + PartialRandomLength + Extension(name, NativePathRule).size();
    const std::size_t nameLength = std::max<std::size_t>(name.size(), partialLength);
    const std::size_t pathLength = output.size() - name.size() + nameLength;
    // The name may reach the limit, but the whole path must stay strictly below it.
    if (nameLength > facts.maxNameBytes || pathLength >= facts.maxPathBytes)
        return ReasonOf(FailureKind::OutputNameTooLong);
    return {};
}

// Sources come in runs from one folder: their outputs' folder is worked out once a run.
const std::string &OutputChecks::outputFolder(const fs::path &source, const fs::path &sourceRoot)
{
    const std::string_view sourceFolder = FolderPart(PathByteString(source), NativePathRule);
    if (m_outputFolderOf.empty() || sourceFolder != m_outputFolderOf || sourceRoot.native() != m_outputFolderRoot) {
        m_outputFolder = OutputFolderBytes(m_options, source, sourceRoot);
        m_outputFolderOf = sourceFolder;
        m_outputFolderRoot = sourceRoot.native();
    }
    return m_outputFolder;
}

OutputDecision OutputChecks::decide(const fs::path &source, const fs::path &sourceRoot, const NameTest &isTaken)
{
    // An answer kept from the previous decision is not reused, since the disk may have changed in
    // between.
    m_lastAsked.clear();
    // This lets the resolver's last check and refusalOf's taken check on the same name share one
    // lookup.
    const NameTest takenOnce = [this, &isTaken](std::string_view path) {
        if (m_lastAsked.empty() || m_lastAsked != path) {
            m_lastTaken = isTaken(path);
            m_lastAsked = path;
        }
        return m_lastTaken;
    };
    // outputFolder is cached, so consecutive sources of one folder reuse the folder worked out for
    // the first.
    std::string output = ResolveOutputBytes(m_options, m_extension, source, outputFolder(source, sourceRoot), takenOnce);
    FailureReason refusal = refusalOf(source, output, takenOnce);
    return {PathFromByteString(std::move(output)), std::move(refusal.text), refusal.kind};
}

FailureReason RefusalOf(const OptionSet &options, const std::filesystem::path &source, const std::filesystem::path &output,
                  const FileTest &isTaken)
{
    // A fresh OutputChecks keeps no cache from one call to the next.
    return OutputChecks(options).refusalOf(source, PathByteString(output), OnBytes(isTaken));
}

OutputDecision DecideOutput(const OptionSet &options, const std::filesystem::path &source,
                            const std::filesystem::path &sourceRoot, const FileTest &isTaken)
{
    return OutputChecks(options).decide(source, sourceRoot, OnBytes(isTaken));
}

} // namespace sorvane
