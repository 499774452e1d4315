#include "run/partialfile.h"

#include "paths/pathparts.h"
#include "paths/pathtext.h"
#include "run/syncrecord.h"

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

} // namespace

bool IsPartialName(const fs::path &file)
{
    const std::string &bytes = PathByteString(file);
    const std::string_view name = NamePart(bytes, NativePathRule);
    if (!name.starts_with(PartialNamePrefix) || name.size() < PartialNamePrefix.size() + PartialRandomLength)
        return false;
    const std::string_view random = name.substr(PartialNamePrefix.size(), PartialRandomLength);
    const std::string_view extension = name.substr(PartialNamePrefix.size() + PartialRandomLength);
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
    if (m_file.held())
        return;
    m_file = TryFileLock(m_partial);
    if (m_file.held())
        m_folder.release();
}

void RemoveStalePartials(const fs::path &folder)
{
    const PathLock alone = TryFolderAloneLock(folder);
    if (!alone.held())
        return;
    std::error_code error;
    for (fs::directory_iterator entries(folder, error);
         !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path file = entries->path();
        if (!IsPartialName(file))
            continue;
        const PathLock leftOver = TryFileLock(file);
        std::error_code ignored;
        if (leftOver.held())
            fs::remove(file, ignored);
    }
}

} // namespace sorvane
