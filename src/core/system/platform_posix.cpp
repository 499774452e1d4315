// The platform calls on POSIX systems (Linux, the BSDs, macOS); platform.cpp
// holds what they share and the stand-ins for other systems.
#include "system/platform.h"

#if defined(__unix__) || defined(__APPLE__)

#include <chrono>
#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace sorvane {

void RenameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                            std::error_code &error)
{
    error.clear();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS) {
        error.assign(errno, std::generic_category());
        return;
    }
#endif
    // A hard link fails on a taken name too; then the old name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) // no hard links on this file system
        CheckThenRename(from, to, error);
    else
        error.assign(errno, std::generic_category());
}

namespace {

std::size_t PathLimit(const std::filesystem::path &folder, int name, std::size_t fallback)
{
    const long limit = ::pathconf(folder.c_str(), name);
    return limit > 0 ? std::size_t(limit) : fallback;
}

} // namespace

std::size_t MaxFileNameBytes(const std::filesystem::path &folder)
{
    return PathLimit(folder, _PC_NAME_MAX, 255);
}

std::size_t MaxPathBytes(const std::filesystem::path &folder)
{
    return PathLimit(folder, _PC_PATH_MAX, 4096);
}

void OpenMissingStandardStreams()
{
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDWR) != stream)
            return;
    }
}

namespace {

int TerminationSocket[2] = {-1, -1};

void WriteTerminationByte(int)
{
    const int interruptedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(TerminationSocket[0], &byte, 1);
    errno = interruptedErrno;
}

// Neither end reaches a converter; the writing end never blocks the signal
// handler, however many requests wait unread.
bool OpenTerminationSocket()
{
#ifdef SOCK_CLOEXEC
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, TerminationSocket) != 0)
        return false;
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, TerminationSocket) != 0)
        return false;
    for (const int end : TerminationSocket)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
#endif
    ::fcntl(TerminationSocket[0], F_SETFL, ::fcntl(TerminationSocket[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// The signal handler only writes a byte, which waits in the socket until the
// event loop reads it and calls the handler where anything may be done.
bool CatchTerminationSignals()
{
    if (TerminationSocket[0] >= 0)
        return true;
    if (!OpenTerminationSocket())
        return false;
    struct sigaction action = {};
    action.sa_handler = WriteTerminationByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return true;
}

} // namespace

void HoldTerminationRequests()
{
    CatchTerminationSignals();
}

void OnTerminationRequest(std::function<void()> handler)
{
    static std::function<void()> currentHandler;
    static QSocketNotifier *notifier = nullptr;
    if (!CatchTerminationSignals())
        return;
    currentHandler = std::move(handler);
    if (notifier)
        return;
    notifier = new QSocketNotifier(TerminationSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        if (::read(TerminationSocket[1], &byte, 1) == 1 && currentHandler) {
            const std::function<void()> handler = currentHandler; // it may replace itself
            handler();
        }
    });
}

void IgnoreBrokenPipes()
{
    ::signal(SIGPIPE, SIG_IGN);
}

namespace {

int OpenForLock(const std::filesystem::path &path, int flags)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
}

int LockOpened(int handle, int operation)
{
    if (handle < 0)
        return -1;
    int locked;
    do
        locked = ::flock(handle, operation);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return handle;
    ::close(handle);
    return -1;
}

} // namespace

PathLock ShareFolderLock(const std::filesystem::path &folder)
{
    return PathLock(LockOpened(OpenForLock(folder, O_DIRECTORY), LOCK_SH));
}

PathLock TryFolderAloneLock(const std::filesystem::path &folder)
{
    return PathLock(LockOpened(OpenForLock(folder, O_DIRECTORY), LOCK_EX | LOCK_NB));
}

PathLock TryFileLock(const std::filesystem::path &file)
{
    int handle = OpenForLock(file, O_NOFOLLOW); // non-blocking: a FIFO of that name does not hang us
    struct stat status;
    if (handle >= 0 && (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(handle);
        handle = -1;
    }
    return PathLock(LockOpened(handle, LOCK_EX | LOCK_NB));
}

namespace {

SizeAndTime FactsOf(const struct stat &status)
{
    using namespace std::chrono;
    const system_clock::time_point modified(duration_cast<system_clock::duration>(
        seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
    return SizeAndTime{std::uintmax_t(status.st_size), file_clock::from_sys(modified)};
}

} // namespace

std::optional<SizeAndTime> FileSizeAndTime(const std::filesystem::path &file)
{
    struct stat status;
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FactsOf(status);
}

FolderHeldFacts::~FolderHeldFacts()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

std::optional<SizeAndTime> FolderHeldFacts::of(const std::filesystem::path &file)
{
    const std::string &path = file.native();
    const std::size_t nameStart = path.rfind('/') + 1; // 0 without a folder
    if (nameStart == 0 || nameStart == path.size())
        return FileSizeAndTime(file);
    if (std::string_view(path).substr(0, nameStart) != m_folder) {
        if (m_handle >= 0)
            ::close(m_handle);
        m_folder.assign(path, 0, nameStart);
#ifdef O_PATH
        m_handle = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); // needs only the right to search it
#else
        m_handle = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    }
    if (m_handle < 0)
        return FileSizeAndTime(file);
    struct stat status;
    if (::fstatat(m_handle, path.c_str() + nameStart, &status, 0) != 0)
        return std::nullopt;
    return FactsOf(status);
}

void PathLock::release()
{
    if (m_handle >= 0)
        ::close(m_handle); // closing the only descriptor releases the lock
    m_handle = -1;
}

bool IsTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

int TerminalColumns(std::FILE *stream)
{
    struct winsize size = {};
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void IsolateChildProcess(QProcess &process)
{
    // Runs in the child between fork and exec. The kernel sends it SIGTERM
    // when this program's thread that started it is gone. Every descriptor
    // above the standard streams closes at exec: those of this program are
    // close-on-exec already, those it inherited are not.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
#ifdef CLOSE_RANGE_CLOEXEC
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    });
}

bool EndProcessGroup(qint64 leader, bool kill)
{
    if (leader > 0)
        ::kill(-pid_t(leader), kill ? SIGKILL : SIGTERM);
    return true;
}

void FlushToDisk(const std::filesystem::path &path, std::error_code &error)
{
    error.clear();
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A file system that cannot flush at all (EINVAL) is no failure of this file.
    if (handle < 0 || (::fsync(handle) != 0 && errno != EINVAL))
        error.assign(errno, std::generic_category());
    if (handle >= 0)
        ::close(handle);
}

} // namespace sorvane

#endif
