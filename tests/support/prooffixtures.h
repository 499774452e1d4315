#pragma once

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// Helpers for tests that run programs: a child process started with byte
// arguments (QProcess takes only text, so names that are not UTF-8 could not
// be given to it), which is how tests run any program, and checksums of
// whole trees, to show what a run left alone.
namespace prooffixtures {

namespace fs = std::filesystem;

// SHA-256 of every regular file below `folder` by its path (links are not
// followed); equal maps mean no file was added, removed or changed.
std::map<fs::path, QByteArray> Checksums(const fs::path &folder);

struct ChildOptions
{
    fs::path workingFolder{};             // empty: the test's own
    std::vector<std::string> environment{};// "NAME=value", added to or replacing the test's
    long long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes for the child; -1: none
    long long addressSpaceLimit = -1;     // RLIMIT_AS in bytes for the child; -1: none
    std::chrono::seconds timeout{120};    // then the child is killed and counted as hung
    bool closedStandardStreams = false;   // started without standard input, output and error
    fs::path standardInput{};             // read as standard input; empty: the null device
    fs::path standardOutput{};            // written as standard output (such as /dev/full); empty: captured
    bool pipedStandardOutput = false;     // standard output is a pipe the test reads (Child::outputPipe)
    bool inheritsDescriptor = false;      // also gets descriptor 3 open across exec, as a careless parent leaves one
};

struct ChildResult
{
    int exitCode = -1;      // -1 unless it exited normally
    int signal = 0;         // the signal that ended it, if one did
    bool hung = false;      // killed after the timeout
    QByteArray standardOutput;
    QByteArray standardError;
    long maxResidentKiB = 0; // the peak of the child and the children it waited for
    std::chrono::milliseconds elapsed{0};
};

// A program started with argv[1..] as the given bytes (a program named
// without a folder is looked up on the test's PATH), standard input on
// the null device or a given file, output captured in files, no other
// descriptor open unless the options hand one over. SIGPIPE ends it, as
// when a shell starts it.
class Child
{
public:
    Child(const fs::path &program, const std::vector<std::string> &arguments, const ChildOptions &options = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    // The reading end of a piped standard output, until it is closed.
    int outputPipe() const { return m_outputPipe; }
    void closeOutputPipe();
    // Waits for the end (up to the timeout); call once.
    ChildResult wait();

private:
    fs::path m_outputFolder;
    pid_t m_pid = -1;
    int m_outputPipe = -1;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::seconds m_timeout;
};

// Runs a program to its end (or its timeout) and returns how it ended and what it printed.
ChildResult RunChild(const fs::path &program, const std::vector<std::string> &arguments,
                     const ChildOptions &options = {});

// Texts as the system's bytes, for a child's arguments or environment.
std::vector<std::string> ByteStrings(const QStringList &texts);

// The built headless front end, sorvane-batch.
fs::path BatchPath();

// A copy of the headless front end in `folder`, which then is its
// application folder when a profile.txt lies there.
fs::path PortableBatch(const fs::path &folder);

// Whether the process is gone (or only waits to be reaped).
bool ProcessEnded(pid_t pid);

} // namespace prooffixtures
