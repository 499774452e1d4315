/*
 * Manages the hidden partial files a conversion writes before its output takes its real name.
 * PartialPathFor picks a free random name beside the output, and IsPartialName recognizes exactly
 * that shape. PartialClaim holds a shared lock on the folder until the created file itself is
 * locked. PlacePartialOutput dates, flushes and renames the partial onto the output.
 * RemoveStalePartials deletes only partial files it can lock itself, and only while it holds the
 * folder alone.
 */
#include "run/partialfile.h"

#include "paths/pathparts.h"
#include "paths/pathtext.h"
#include "run/syncrecord.h"
#include "settings/atomicfile.h"

#include <QRandomGenerator>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// What the random part of a partial name is made of.
constexpr std::string_view PartialLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomPart()
{
    std::string part;
    for (std::size_t i = 0; i < PartialRandomLength; ++i)
        part += PartialLetters[QRandomGenerator::global()->bounded(int(PartialLetters.size()))];
    return part;
}

// A path's folder as the system takes it: "." for a bare name.
fs::path FolderOf(const fs::path &path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The file replacing `existing` gets its permissions, so overwriting never
// makes a private file readable to others.
void KeepPermissions(const fs::path &existing, const fs::path &replacement)
{
    std::error_code error;
    const fs::file_status status = fs::status(existing, error);
    if (!error && fs::is_regular_file(status))
        fs::permissions(replacement, status.permissions(), error);
}

} // namespace

FailureReason PlacePartialOutput(const fs::path &partial, const fs::path &output, fs::file_time_type sourceTime,
                                 bool replace)
{
    std::error_code error;
    fs::last_write_time(partial, sourceTime, error); // an undated output is no reason to lose it
    FlushToDisk(partial, error);
    if (error)
        return ReasonOf(FailureKind::OutputNotSaved, error);
    if (replace) {
        if (IsWriteProtected(QtPath(output)))
            return ReasonOf(FailureKind::OutputWriteProtected);
        // Runs before the rename, while the old output still exists, so the replacement takes over
        // its permission bits.
        KeepPermissions(output, partial);
        fs::rename(partial, output, error);
    } else
        RenameWithoutReplacing(partial, output, error);
    // RenameWithoutReplacing reports a name that appeared since the plan as file_exists, which is
    // told apart from other failures.
    if (error == std::errc::file_exists)
        return ReasonOf(FailureKind::OutputNameTaken);
    if (error)
        return ReasonOf(FailureKind::OutputNotSaved, error);
    // The output is whole on the disk by now; a folder that cannot be flushed
    // only leaves its new name to the system's next write.
    FlushToDisk(fs::absolute(output, error).parent_path(), error);
    return {};
}

bool IsPartialName(const fs::path &file)
{
    const std::string &bytes = PathByteString(file);
    const std::string_view name = NamePart(bytes, NativePathRule);
    // For example, ".sorvane-k3x9q0a1bz.mp3" passes: a 9-byte prefix, 10 random characters, then
    // ".mp3". The remainder must be nothing but an extension.
    if (!name.starts_with(PartialNamePrefix) || name.size() < PartialNamePrefix.size() + PartialRandomLength)
        return false;
    const std::string_view random = name.substr(PartialNamePrefix.size(), PartialRandomLength);
    const std::string_view extension = name.substr(PartialNamePrefix.size() + PartialRandomLength);
    // Uppercase or punctuation in the random part rejects the name, since RandomPart never
    // produces them.
    return random.find_first_not_of(PartialLetters) == std::string_view::npos
        && Extension(extension, NativePathRule) == extension;
}

bool IsWorkFileName(const fs::path &file)
{
    const fs::path name = file.filename();
    return IsPartialName(file) || name == SyncRecord::FileName || name == SyncRecord::LockName;
}

fs::path PartialPathFor(const fs::path &output)
{
    const std::string extension(Extension(PathByteString(output), NativePathRule));
    fs::path partial;
    std::error_code error;
    // symlink_status counts even a dangling link as taken, so a new name is drawn until nothing at
    // all is there.
    do
        partial = output.parent_path() / (std::string(PartialNamePrefix) + RandomPart() + extension);
    while (fs::exists(fs::symlink_status(partial, error)));
    return partial;
}

PartialClaim::PartialClaim(fs::path partial)
    : m_partial(std::move(partial))
    , m_folder(ShareFolderLock(FolderOf(m_partial)))
{
}

void PartialClaim::lockCreatedFile()
{
    // Repeated calls are no-ops once the file lock is held.
    if (m_file.held())
        return;
    m_file = TryFileLock(m_partial);
    // The folder lock is given up only after the file lock is held; if locking fails, the claim
    // keeps the folder lock.
    if (m_file.held())
        m_folder.release();
}

void RemoveStalePartials(const fs::path &folder)
{
    const PathLock alone = TryFolderAloneLock(folder);
    // When the folder is not ours alone, the whole sweep is skipped.
    if (!alone.held())
        return;
    std::error_code error;
    // The first error from the iterator ends the sweep.
    for (fs::directory_iterator entries(folder, error);
         !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path file = entries->path();
        if (!IsPartialName(file))
            continue;
        const PathLock leftOver = TryFileLock(file);
        std::error_code ignored;
        // A partial whose lock is held elsewhere is left in place.
        if (leftOver.held())
            fs::remove(file, ignored);
    }
}

} // namespace sorvane
