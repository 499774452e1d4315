#pragma once

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {

class OptionSet;
class OutputFolders;

// One source for a host to convert, and the output the plan gave it here.
struct HostJob
{
    std::filesystem::path source;
    std::filesystem::path output;
    QByteArray loudness; // the source's measured loudness for --loudness, or empty
};

// A host left out before the run, or one where conversions failed.
struct HostProblem
{
    QString host;
    QString reason;
};

struct HostRunReport
{
    // The outputs the hosts said they converted, by source (paths as bytes,
    // as here): they still have to be checked here (see ArrivedWhole()).
    std::unordered_map<std::string, std::string> madeElsewhere;
    std::vector<HostProblem> problems;
};

// The hosts of --hosts (GNU parallel's --sshlogin list: "4/host1,host2", ":"
// for this machine) or of a --hosts-from file (one a line; blank lines and
// '#' comments passed over).
QStringList HostsFromList(const QString &list);
QStringList HostsFromLines(const QByteArray &lines);
// Why a host of the list cannot be used, or empty text.
QString HostRefusal(const QString &sshlogin);

// Where a run on hosts keeps the records of what came back until the run has
// ended, so that the same run started again after a stop or a crash takes
// what came back instead of converting it again: one file per set of options
// and sources, in the cache folder. Its records are OK records as
// sorvane-batch --null prints them (see OutputsInRecords()).
QString HostRecordsFile(const OptionSet &options, const std::vector<std::filesystem::path> &sources);

// Converts jobs on other machines over ssh, and here too for ":". Each host
// is checked first (the login, sorvane-batch of this version and ffmpeg on
// its PATH, its processor cores when the list gives no number); the ones that
// fail are left out and reported. Then each job takes one ssh session on a
// host with a free slot: the source goes in through the session's input to
// a folder of the job's own there, which the job removes however it ends,
// and the output converted with --output and this run's options comes back
// through the session's output into a partial file beside its planned name,
// which takes the source's date and its name once the file is whole. A host
// whose session fails (it refuses, dies, goes away) takes no more work, and
// its jobs go to the other hosts. The connections to a host are shared and
// closed at the end. The ssh command is PARALLEL_SSH's when set (as for GNU
// parallel), else ssh; it never asks for anything. Whatever the hosts did not
// convert is left for a run here. Started once; ends with finished().
class HostRun : public QObject
{
    Q_OBJECT
public:
    // What came back is added to `recordsFile` as it comes. `options` outlive the run.
    HostRun(QStringList hosts, std::vector<HostJob> jobs, const OptionSet &options, QString recordsFile,
            QObject *parent = nullptr);
    ~HostRun() override;

    void start();
    // Stops the host checks and the jobs: this machine's conversions end, a
    // host's session ends, and a conversion already running on a host
    // finishes there and its job folder goes. The run ends with finished().
    void cancel();

Q_SIGNALS:
    void finished(const sorvane::HostRunReport &report);

private:
    struct Host;
    struct Running;

    void checkHosts();
    void hostChecked(Host &host, QProcess *check);
    void startJobs();
    void startJob(Host &host, std::size_t job);
    void jobEnded(Running *running);
    void record(const HostJob &job);
    std::optional<QString> QtReachable(const std::filesystem::path &path, const std::string &name,
                                       std::vector<std::filesystem::path> &links) const;
    void reportHosts();
    void closeConnections();
    void end();
    QStringList sshCommand() const;

    std::vector<std::unique_ptr<Host>> m_hosts;
    std::vector<HostJob> m_jobs;
    const OptionSet &m_options; // outlives the run
    const bool m_replaces; // an output coming back replaces a file of its name (modes 1 and 4)
    QByteArray m_arguments; // what each job gives sorvane-batch on its host, the job's own paths aside
    QFile m_records;
    std::deque<std::size_t> m_waiting; // jobs not yet started, or given back by a host that failed
    std::vector<std::unique_ptr<Running>> m_running;
    std::unique_ptr<OutputFolders> m_folders;
    int m_checking = 0;
    int m_closing = 0;
    bool m_cancelled = false;
    bool m_ended = false;
    HostRunReport m_report;
    QTemporaryDir m_staging; // the ssh connections' sockets, and links to names Qt cannot carry
};

} // namespace sorvane
