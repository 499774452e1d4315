#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

class QProcess;

namespace sorvane {

// Moves `from` to `to` only when nothing lies at `to`: an existing name is
// never replaced, even when it appears at the last moment. Fails with
// std::errc::file_exists when `to` is taken.
void RenameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                            std::error_code &error);
// The same where the file system offers no atomic way: a test, then a
// rename. Only a name taken in the instant between the two could be replaced.
void CheckThenRename(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code &error);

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
// stays behind; it starts with no descriptor but its standard streams, also
// none this program inherited from whoever started it; and it leads a process
// group of its own, which holds whatever it starts in turn.
void IsolateChildProcess(QProcess &process);

// Asks the process group that the isolated child `leader` leads to end
// (SIGTERM), or with `kill` makes it end at once (SIGKILL): a converter that
// is a script ends together with the encoder it started. False where the
// system has no process groups; then only the child itself can be ended.
bool EndProcessGroup(qint64 leader, bool kill);

// Writes what the system still holds of the file, or of the folder's list
// of names, to the disk, so that a power cut after a rename finds the whole
// file under its new name. Fails with the system's error.
void FlushToDisk(const std::filesystem::path &path, std::error_code &error);

// A file's size and modification time (as std::filesystem gives them),
// following links, from one look at the file; nothing when it cannot be read.
struct SizeAndTime
{
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};
std::optional<SizeAndTime> FileSizeAndTime(const std::filesystem::path &file);

// FileSizeAndTime() of many files that lie in few folders: the folder of the
// last file is held open, and a file in it is looked up from there without
// walking its whole path again. For one pass that moves no folder.
class FolderHeldFacts
{
public:
    FolderHeldFacts() = default;
    FolderHeldFacts(const FolderHeldFacts &) = delete;
    FolderHeldFacts &operator=(const FolderHeldFacts &) = delete;
    ~FolderHeldFacts();

    std::optional<SizeAndTime> of(const std::filesystem::path &file);

private:
    std::string m_folder; // as spelled in the last file's path, up to its last separator
    int m_handle = -1;
};

// A hint that the memory at `address` is read soon: the processor fetches
// it into its cache meanwhile, instead of waiting for it then.
inline void PrefetchForReading(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The processor cores this program may use: its CPU affinity, not the
// machine's total; at least 1.
int UsableProcessorCores();

// Whether the stream writes to a terminal, and how many columns wide that
// terminal is (0 when it does not say).
bool IsTerminal(std::FILE *stream);
int TerminalColumns(std::FILE *stream);

// A write to a pipe whose reader has gone fails with EPIPE from now on,
// instead of ending the program at once (SIGPIPE), so that it can stop its
// work in order.
void IgnoreBrokenPipes();

// From now on a request to end the process (SIGINT, SIGTERM, or SIGHUP when
// its terminal goes away) is held instead of ending it, until a handler
// takes it. For the start of main(), before anything that may block.
void HoldTerminationRequests();

// Calls `handler` from the event loop each time the process is asked to end,
// also for a request held before (see HoldTerminationRequests), instead of
// ending at once. A later call replaces the handler. Needs a QCoreApplication.
void OnTerminationRequest(std::function<void()> handler);

} // namespace sorvane
