/*
 * Starts child processes with raw byte arguments through fork and execve, waits for them, and
 * hashes file trees. A Child builds its descriptors and its argument and environment arrays in the
 * parent, so between fork and execve the child only rearranges descriptors and limits. Output and
 * error go to files in a private temporary folder that wait reads back and the destructor removes;
 * the destructor also kills and reaps a child that wait never reaped. Other functions locate the
 * batch front end and read a process's state from /proc.
 */
#include "prooffixtures.h"

#include "paths/pathtext.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace prooffixtures {

namespace {

QByteArray FileChecksum(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    // After the last short read, read fails but gcount still holds the bytes it got: a 70000-byte
    // file hashes 65536 and then 4464 bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        hash.addData(QByteArrayView(buffer, in.gcount()));
    return hash.result().toHex();
}

// The test's environment with `extra` added; an entry of the same name is replaced.
std::vector<std::string> Environment(const std::vector<std::string> &extra)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // The prefix keeps its '=' so "PATH=" does not match an extra "PATHX=…"; an entry without
        // '=' gives npos+1, which is 0, an empty prefix every extra starts with.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(),
                                          [&](const std::string &e) { return e.starts_with(name); });
        if (!replaced)
            result.push_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// A program named without a folder, looked up on the test's PATH as a shell would.
fs::path Located(const fs::path &program)
{
    // A name with a slash is used as given; a name not found on PATH is passed on bare, and execve
    // takes it as a path relative to the working folder.
    if (program.native().find('/') != std::string::npos)
        return program;
    const QString found = QStandardPaths::findExecutable(QFile::decodeName(QByteArray::fromStdString(program.native())));
    return found.isEmpty() ? program : sorvane::PathFromQt(found);
}

std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    // execve needs both arrays ended by a null pointer; the pointers stay valid only while
    // `strings` is left unchanged.
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::map<fs::path, QByteArray> Checksums(const fs::path &folder)
{
    std::map<fs::path, QByteArray> sums;
    std::error_code error;
    // Errors end the walk instead of throwing; unreadable folders are skipped, and an error is
    // reported once after the loop.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // is_regular_file follows links, so the symlink check keeps linked files out of the map.
        if (it->is_regular_file() && !it->is_symlink())
            sums[it->path()] = FileChecksum(it->path());
    }
    EXPECT_FALSE(error) << "cannot walk " << folder << ": " << error.message();
    return sums;
}

Child::Child(const fs::path &program, const std::vector<std::string> &arguments, const ChildOptions &options)
    : m_timeout(options.timeout)
{
    // mkdtemp rewrites the X's in place, so the template has to be a writable array.
    char folderTemplate[] = "/tmp/proof-child-XXXXXX";
    m_outputFolder = ::mkdtemp(folderTemplate);
    int pipeEnds[2] = {-1, -1};
    if (options.pipedStandardOutput) {
        // O_CLOEXEC keeps both ends from surviving exec; the child's standard output is a dup2
        // copy, which does not carry the flag.
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    }
    // Stays -1 when no pipe was asked for.
    m_outputPipe = pipeEnds[0];
    const fs::path outputFile = options.standardOutput.empty() ? m_outputFolder / "out" : options.standardOutput;
    const int out = options.pipedStandardOutput ? pipeEnds[1]
                                                : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((m_outputFolder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY);
    std::vector<std::string> argv{Located(program).native()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment(options.environment);
    // Built before fork; these pointers point into argv and envp, which must live until execve.
    std::vector<char *> argvPointers = Pointers(argv);
    std::vector<char *> envpPointers = Pointers(envp);
    const std::string folder = options.workingFolder.native();

    // Taken before fork, so elapsed time and the timeout include start-up.
    m_started = std::chrono::steady_clock::now();
    m_pid = ::fork();
    // In the child, the three descriptors become 0, 1 and 2, every descriptor from 3 up is closed,
    // and SIGPIPE returns to its default whatever the test process set.
    if (m_pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close_range(3, ~0U, 0); // only what the test hands over reaches the program
        ::signal(SIGPIPE, SIG_DFL);
        // Descriptor 3 becomes a copy of standard input without close-on-exec, so the program
        // starts with one extra open descriptor.
        if (options.inheritsDescriptor)
            ::dup2(0, 3);
        // Done after descriptor 3 is made, so an inherited descriptor can remain while the
        // standard streams are closed.
        if (options.closedStandardStreams) {
            ::close(0);
            ::close(1);
            ::close(2);
        }
        // Status 126 for a failed chdir and 127 for a failed execve tell the two apart in the
        // result.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (options.fileSizeLimit >= 0) {
            // Soft and hard limits are equal, so the program cannot raise its own limit.
            const rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.addressSpaceLimit >= 0) {
            const rlimit limit{rlim_t(options.addressSpaceLimit), rlim_t(options.addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
}

void Child::closeOutputPipe()
{
    // Setting -1 afterwards makes a second call do nothing.
    if (m_outputPipe >= 0)
        ::close(m_outputPipe);
    m_outputPipe = -1;
}

Child::~Child()
{
    closeOutputPipe();
    // A child that wait has not reaped is killed and reaped here, so none outlives the test as a
    // zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(m_outputFolder, ignored);
}

ChildResult Child::wait()
{
    ChildResult result;
    int status = 0;
    rusage usage{};
    // Test code may poll: the child is another program with no signal to us.
    for (;;) {
        // WNOHANG makes wait4 return 0 while the child runs, so the loop polls every 5 ms; wait4
        // also fills usage for maxResidentKiB.
        const pid_t ended = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (ended == m_pid)
            break;
        // A child past the timeout is killed and reaped with a blocking wait4, so its status then
        // reports SIGKILL as the signal.
        if (std::chrono::steady_clock::now() - m_started > m_timeout) {
            result.hung = true;
            ::kill(m_pid, SIGKILL);
            ::wait4(m_pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // -1 tells the destructor there is nothing left to kill.
    m_pid = -1;
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started);
    // Only one of the two applies: a child ended by a signal keeps exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.maxResidentKiB = usage.ru_maxrss;
    // With a given output file or a pipe, "out" was never created and reads as empty.
    result.standardOutput = testsupport::ReadBytes(m_outputFolder / "out");
    result.standardError = testsupport::ReadBytes(m_outputFolder / "err");
    return result;
}

ChildResult RunChild(const fs::path &program, const std::vector<std::string> &arguments, const ChildOptions &options)
{
    // The temporary Child lives until wait returns; its destructor then removes the output folder.
    return Child(program, arguments, options).wait();
}

std::vector<std::string> ByteStrings(const QStringList &texts)
{
    std::vector<std::string> bytes;
    for (const QString &text : texts)
        bytes.push_back(QFile::encodeName(text).toStdString());
    return bytes;
}

fs::path BatchPath()
{
    const QByteArray fromEnvironment = qgetenv("SORVANE_BATCH");
    // A non-empty SORVANE_BATCH overrides the path in the build folder.
    return fromEnvironment.isEmpty() ? fs::path(TEST_BUILD_DIR) / "sorvane-batch" : fs::path(fromEnvironment.toStdString());
}

fs::path PortableBatch(const fs::path &folder)
{
    const fs::path copy = folder / "sorvane-batch";
    // Overwriting lets a test copy into the same folder more than once.
    fs::copy_file(BatchPath(), copy, fs::copy_options::overwrite_existing);
    return copy;
}

bool ProcessEnded(pid_t pid)
{
    // A State line with 'Z' marks a zombie; a status file that cannot be read, as for a reaped
    // process, counts as ended.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("State:"))
            return line.find('Z') != std::string::npos;
    return true;
}

} // namespace prooffixtures
