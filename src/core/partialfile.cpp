/*
 * Recognises partial-output names and guards partial files with locks. A PartialClaim holds a
 * shared lock on the partial's folder until it can lock the created file itself, then lets the
 * folder go. RemoveStalePartials runs only while it holds the folder alone, and removes only the
 * partial files it can lock. Files still locked by a claim are therefore kept.
 */
#include "partialfile.h"

#include "outputpath.h"
#include "pathtext.h"

#include <QByteArray>

#include <algorithm>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// A path's folder as the system takes it: "." for a bare name.
fs::path FolderOf(const fs::path &path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

bool IsPartialName(const fs::path &file)
{
    const QByteArray name = PathBytes(file.filename());
    const QByteArray prefix(PartialNamePrefix.data(), qsizetype(PartialNamePrefix.size()));
    // A name must be the prefix, then PartialRandomLength lowercase letters or digits, then either
    // nothing or one extension holding a single dot.
    if (!name.startsWith(prefix) || name.size() < prefix.size() + qsizetype(PartialRandomLength))
        return false;
    const QByteArray random = name.mid(prefix.size(), qsizetype(PartialRandomLength));
    const QByteArray extension = name.mid(prefix.size() + qsizetype(PartialRandomLength));
    const bool plain = std::all_of(random.begin(), random.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    return plain && (extension.isEmpty() || (extension.startsWith('.') && extension.count('.') == 1));
}

PartialClaim::PartialClaim(fs::path partial)
    : m_partial(std::move(partial))
    , m_folder(ShareFolderLock(FolderOf(m_partial)))
{
}

void PartialClaim::lockCreatedFile()
{
    // Repeated calls keep the first file lock.
    if (m_file.held())
        return;
    m_file = TryFileLock(m_partial);
    // The folder lock is let go only once the file lock holds, so a lock covers the claim at every
    // moment.
    if (m_file.held())
        m_folder.release();
}

void RemoveStalePartials(const fs::path &folder)
{
    const PathLock alone = TryFolderAloneLock(folder);
    // While another claim holds the folder, nothing is removed.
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
