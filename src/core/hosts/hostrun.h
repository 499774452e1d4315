#pragma once

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {

class OptionSet;

// One source for a host to convert, and the output the plan gave it here.
struct HostJob
{
    std::filesystem::path source;
    std::filesystem::path output;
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

// The hosts of --hosts (GNU parallel's --sshlogin list: "4/host1,host2") or
// of a --hosts-from file (one a line; blank lines and '#' comments passed over).
QStringList HostsFromList(const QString &list);
QStringList HostsFromLines(const QByteArray &lines);
// Why a host of the list cannot be used, or empty text.
QString HostRefusal(const QString &sshlogin);

// Where a run on hosts keeps the records the hosts sent back until the run
// has ended, so that the same run started again after a stop or a crash
// takes what came back instead of converting it again: one file per set of
// options and sources, in the cache folder.
QString HostRecordsFile(const OptionSet &options, const std::vector<std::filesystem::path> &sources);
// The outputs the records in that file name, by source.
std::unordered_map<std::string, std::string> OutputsInHostRecords(const QByteArray &records);

// Converts jobs on other machines with GNU parallel over ssh. Each host is
// checked first (the login, sorvane-batch of this version, ffmpeg, rsync and
// perl on its PATH); the ones that fail are left out and reported. Then each
// job goes to a host with its source, in a folder of its own there that GNU
// parallel removes afterwards, converts with --output and the options of this
// run, and its output comes back with its date. The ssh connections to a host
// are shared and closed at the end. The ssh command is PARALLEL_SSH's when
// set (as for GNU parallel), else ssh; it never asks for anything. Whatever
// the hosts did not convert, or did not bring back whole, is left for a run
// here to convert. Started once; ends with finished().
class HostRun : public QObject
{
    Q_OBJECT
public:
    // The hosts' records are added to `recordsFile` as they come.
    HostRun(QStringList hosts, std::vector<HostJob> jobs, const OptionSet &options, QString recordsFile,
            QObject *parent = nullptr);
    ~HostRun() override;

    void start();
    // Stops the conversions on the hosts; the run ends with finished().
    void cancel();

Q_SIGNALS:
    void finished(const sorvane::HostRunReport &report);

private:
    void checkHosts();
    void hostChecked(const QString &host, QProcess *check);
    void runParallel();
    void parallelEnded();
    void closeConnections();
    void end();
    QStringList sshCommand() const;

    QStringList m_hosts;
    std::vector<HostJob> m_jobs;
    const bool m_replaces; // an output coming back replaces a file of its name (modes 1 and 4)
    QStringList m_command;  // what each job runs on its host
    QFile m_records;
    QTemporaryDir m_folder; // the job log
    QStringList m_usable;
    int m_checking = 0;
    int m_closing = 0;
    bool m_cancelled = false;
    std::unique_ptr<QProcess> m_parallel;
    HostRunReport m_report;
};

} // namespace sorvane
