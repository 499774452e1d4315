#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

class QProcess;

namespace sorvane {

// Moves `from` to `to` only when nothing lies at `to`: an existing name is
// never replaced, even when it appears at the last moment. Fails with
// std::errc::file_exists when `to` is taken.
void RenameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                            std::error_code &error);

// The longest file name, and the longest path, in bytes, that the file
// system holding the existing `folder` takes.
std::size_t MaxFileNameBytes(const std::filesystem::path &folder);
std::size_t MaxPathBytes(const std::filesystem::path &folder);

// Opens the null device on any of standard input, output and error that the
// process was started without, before anything else takes those numbers: a
// file or socket opened later would otherwise receive what is printed.
void OpenMissingStandardStreams();

// An advisory lock (flock) on an open file or folder, which every program
// taking such locks sees. Held while the object lives; the system releases
// it when this program ends, however it ends. Its descriptor is never passed
// to a child process.
class PathLock
{
public:
    PathLock() = default;
    PathLock(PathLock &&other) noexcept;
    PathLock &operator=(PathLock &&other) noexcept;
    ~PathLock();

    bool held() const { return m_handle >= 0; }
    void release();

private:
    friend PathLock ShareFolderLock(const std::filesystem::path &);
    friend PathLock TryFolderAloneLock(const std::filesystem::path &);
    friend PathLock TryFileLock(const std::filesystem::path &);
    explicit PathLock(int handle) : m_handle(handle) {}

    int m_handle = -1;
};

// A shared lock on a folder, waiting while another holds it alone.
PathLock ShareFolderLock(const std::filesystem::path &folder);
// The folder's lock alone, without waiting: not held while another holds
// any lock on it.
PathLock TryFolderAloneLock(const std::filesystem::path &folder);
// A regular file's lock alone (a link is not followed), without waiting: not
// held while another holds it, or when the file cannot be opened for reading.
PathLock TryFileLock(const std::filesystem::path &file);

// Sets up a converter's process: it ends when this program ends, even when
// this one is killed, so no converter runs on unseen and no half-written file
// stays behind; and it starts with no descriptor but its standard streams,
// also none this program inherited from whoever started it.
void IsolateChildProcess(QProcess &process);

// Whether the stream writes to a terminal, and how many columns wide that
// terminal is (0 when it does not say).
bool IsTerminal(std::FILE *stream);
int TerminalColumns(std::FILE *stream);

// Calls `handler` from the event loop each time the process is asked to end
// (SIGINT, SIGTERM, or SIGHUP when its terminal goes away), instead of ending
// at once. A later call replaces the handler. Needs a QCoreApplication.
void OnTerminationRequest(std::function<void()> handler);

} // namespace sorvane
