// What the platform calls share, and their stand-ins where the system is not
// POSIX (the POSIX calls are in platform_posix.cpp).
#include "system/platform.h"

#include <QProcess>
#include <QThread>

#include <algorithm>

namespace sorvane {

// Uses symlink_status so that a link at `to`, even a dangling one, counts as taken. Any failed
// lookup, including "not found", reads as nothing there, and the rename goes ahead.
void CheckThenRename(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code &error)
{
    std::error_code missing;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, missing))) {
        error = std::make_error_code(std::errc::file_exists);
        return;
    }
    std::filesystem::rename(from, to, error);
}

// Never below 1, so callers may divide by it or size thread pools with it.
int UsableProcessorCores()
{
    return std::max(QThread::idealThreadCount(), 1);
}

#if !(defined(__unix__) || defined(__APPLE__))

std::size_t MaxFileNameBytes(const std::filesystem::path &)
{
    return 255;
}

std::size_t MaxPathBytes(const std::filesystem::path &)
{
    return 32767;
}

void IsolateChildProcess(QProcess &)
{
}

bool EndProcessGroup(qint64, bool)
{
    return false;
}

// With no flush available, it reports success so callers carry on.
void FlushToDisk(const std::filesystem::path &, std::error_code &error)
{
    error.clear();
}

bool IsTerminal(std::FILE *)
{
    return false;
}

int TerminalColumns(std::FILE *)
{
    return 0;
}

void OpenMissingStandardStreams()
{
}

void HoldTerminationRequests()
{
}

void IgnoreBrokenPipes()
{
}

void OnTerminationRequest(std::function<void()>)
{
}

// Falls back to test-then-rename, with the gap between the two that this leaves.
void RenameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                            std::error_code &error)
{
    error.clear();
    CheckThenRename(from, to, error);
}

// Without advisory locks no folder is ever found free of others, so nothing is cleared.
PathLock ShareFolderLock(const std::filesystem::path &)
{
    return {};
}

PathLock TryFolderAloneLock(const std::filesystem::path &)
{
    return {};
}

PathLock TryFileLock(const std::filesystem::path &)
{
    return {};
}

// Follows links, since file_size and last_write_time both do; if either read fails, it gives
// nothing rather than half the facts.
std::optional<SizeAndTime> FileSizeAndTime(const std::filesystem::path &file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return SizeAndTime{size, modified};
}

void PathLock::release()
{
}

FolderHeldFacts::~FolderHeldFacts() = default;

std::optional<SizeAndTime> FolderHeldFacts::of(const std::filesystem::path &file)
{
    return FileSizeAndTime(file);
}

#endif

// Leaves `other` at -1, not held, so only this object releases the handle.
PathLock::PathLock(PathLock &&other) noexcept : m_handle(std::exchange(other.m_handle, -1))
{
}

// The self-check matters: releasing first and then taking our own handle would leave a released
// handle marked as held. Otherwise the old lock is let go before the new one is taken.
PathLock &PathLock::operator=(PathLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

PathLock::~PathLock()
{
    release();
}

} // namespace sorvane
