#include "hosts/hostrun.h"

#include "options/optionset.h"
#include "run/syncrecord.h"
#include "converter/commandline.h"
#include "paths/pathtext.h"
#include "settings/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QMap>
#include <QProcessEnvironment>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// Each connection to a host is shared by the jobs and checks that go there;
// nothing ever waits for a password or a host-key question.
const QString SharedConnections = QStringLiteral(
    " -o BatchMode=yes -o ControlMaster=auto -o ControlPath=/tmp/sorvane-ssh-%C -o ControlPersist=60");

// Run on each host before it gets work; exit status 3 with the reason when
// something is missing, else the program's version.
const QString HostCheckScript = QStringLiteral(
    "for p in sorvane-batch ffmpeg rsync perl; do command -v $p >/dev/null 2>&1 || { echo \"no $p on the PATH\"; "
    "exit 3; }; done; sorvane-batch --version");
constexpr int SomethingMissing = 3;
constexpr int SshFailed = 255;

// "4/user@host" names user@host.
QString HostName(const QString &sshlogin)
{
    return sshlogin.mid(sshlogin.indexOf(u'/') + 1);
}

QByteArray AbsoluteBytes(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return PathBytes((error ? path : absolute).lexically_normal());
}

// GNU parallel carries a path marked "/./" below the job's folder on a host,
// as the path is here: the job's folder is that path's root.
QByteArray CarriedPath(const fs::path &path)
{
    return "/." + AbsoluteBytes(path);
}

QString LastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed());
}

// The jobs that failed on each host, from GNU parallel's job log (a header,
// then Seq, Host, Starttime, JobRuntime, Send, Receive, Exitval, Signal,
// Command, tab-separated, a job a line).
QMap<QString, std::pair<int, int>> FailuresByHost(const QByteArray &log)
{
    QMap<QString, std::pair<int, int>> failures; // failed, of all
    const QList<QByteArray> lines = log.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() < 9)
            continue;
        auto &[failed, all] = failures[QString::fromLocal8Bit(fields[1])];
        ++all;
        if (fields[6] != "0" || fields[7] != "0")
            ++failed;
    }
    return failures;
}

} // namespace

QStringList HostsFromList(const QString &list)
{
    QStringList hosts;
    for (const QString &host : list.split(u','))
        if (!host.trimmed().isEmpty())
            hosts.append(host.trimmed());
    return hosts;
}

QStringList HostsFromLines(const QByteArray &lines)
{
    QStringList hosts;
    for (const QByteArray &line : lines.split('\n')) {
        const QString host = QString::fromLocal8Bit(line).trimmed();
        if (!host.isEmpty() && !host.startsWith(u'#'))
            hosts.append(host);
    }
    return hosts;
}

QString HostRefusal(const QString &sshlogin)
{
    if (HostName(sshlogin) == u":")
        return QStringLiteral("\":\" (this machine) is not a host: this machine converts whatever the hosts do not");
    if (HostName(sshlogin).isEmpty())
        return QStringLiteral("\"%1\" names no host").arg(sshlogin);
    return {};
}

QString HostRecordsFile(const OptionSet &options, const std::vector<fs::path> &sources)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(OutputOptionsDigest(options));
    digest.addData(QByteArray::number(int(options.destinationMode())) + '\0' + PathBytes(options.C1_03) + '\0');
    for (const fs::path &source : sources)
        digest.addData(AbsoluteBytes(source) + '\0');
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sorvane-request/hosts-")
        + QString::fromLatin1(digest.result().toHex().left(32)) + QStringLiteral(".records");
}

namespace {

// A path of a JSON record: its bytes in base64 where they are not UTF-8.
std::string JsonPath(const QJsonObject &record, const QString &key)
{
    const QJsonValue encoded = record.value(key + QStringLiteral("_base64"));
    return (encoded.isString() ? QByteArray::fromBase64(encoded.toString().toLatin1()) : record.value(key).toString().toUtf8())
        .toStdString();
}

} // namespace

std::unordered_map<std::string, std::string> OutputsInHostRecords(const QByteArray &records)
{
    // One JSON record a line, each as its host printed it, the last perhaps
    // torn; the hosts name sources and outputs below the job's folder: here
    // they are below the root.
    std::unordered_map<std::string, std::string> outputs;
    for (const QByteArray &line : records.split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(QStringLiteral("status")).toString() == u"OK")
            outputs.emplace('/' + JsonPath(record, QStringLiteral("source")), '/' + JsonPath(record, QStringLiteral("output")));
    }
    return outputs;
}

HostRun::HostRun(QStringList hosts, std::vector<HostJob> jobs, const OptionSet &options, QString recordsFile,
                 QObject *parent)
    : QObject(parent)
    , m_hosts(std::move(hosts))
    , m_jobs(std::move(jobs))
    , m_replaces(options.destinationMode() == DestinationMode::BesideOverwriting
                 || options.destinationMode() == DestinationMode::InStep)
    , m_records(recordsFile)
{
    // The command each job runs: the options go with it, no file to send.
    m_command = {QStringLiteral("sorvane-batch"), QStringLiteral("--settings"), QStringLiteral("/dev/null")};
    for (const QByteArray &assignment : SettingAssignments(options))
        m_command << QStringLiteral("--set") << QString::fromLocal8Bit(ShellQuoted(assignment));
    m_command << QStringLiteral("--json") << QStringLiteral("--output") << QStringLiteral("{=2 s:^/\\./:: =}")
              << QStringLiteral("--") << QStringLiteral("{=1 s:^/\\./:: =}");
}

HostRun::~HostRun() = default;

QStringList HostRun::sshCommand() const
{
    const QString ssh = qEnvironmentVariable("PARALLEL_SSH", QStringLiteral("ssh"));
    return QProcess::splitCommand(ssh + SharedConnections);
}

void HostRun::start()
{
    QMetaObject::invokeMethod(this, &HostRun::checkHosts, Qt::QueuedConnection);
}

void HostRun::cancel()
{
    m_cancelled = true;
    if (m_parallel && m_parallel->state() != QProcess::NotRunning) {
        m_parallel->terminate(); // no new jobs
        m_parallel->terminate(); // and the running ones end
    }
}

void HostRun::checkHosts()
{
    if (m_jobs.empty() || m_hosts.isEmpty()) {
        end();
        return;
    }
    m_checking = int(m_hosts.size());
    for (const QString &host : std::as_const(m_hosts)) {
        auto *check = new QProcess(this);
        const QStringList ssh = sshCommand();
        check->setStandardInputFile(QProcess::nullDevice());
        connect(check, &QProcess::finished, this, [this, host, check] { hostChecked(host, check); });
        connect(check, &QProcess::errorOccurred, this, [this, host, check](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                hostChecked(host, check);
        });
        check->start(ssh.first(), ssh.mid(1) << HostName(host) << HostCheckScript);
    }
}

void HostRun::hostChecked(const QString &host, QProcess *check)
{
    check->deleteLater();
    const QByteArray output = check->readAllStandardOutput();
    const QString ours = QStringLiteral("sorvane-batch " SORVANE_VERSION);
    QString reason;
    if (check->error() == QProcess::FailedToStart)
        reason = QStringLiteral("cannot start %1: %2").arg(sshCommand().first(), check->errorString());
    else if (check->exitCode() == SshFailed)
        reason = LastLine(check->readAllStandardError());
    else if (check->exitCode() == SomethingMissing)
        reason = LastLine(output);
    else if (check->exitCode() != 0 || LastLine(output) != ours)
        reason = QStringLiteral("it runs \"%1\", this is %2").arg(LastLine(output), ours);
    if (reason.isEmpty())
        m_usable.append(host);
    else
        m_report.problems.push_back({HostName(host), reason + QStringLiteral("; left out")});
    if (--m_checking == 0)
        runParallel();
}

void HostRun::runParallel()
{
    if (m_usable.isEmpty() || m_cancelled) {
        end();
        return;
    }
    QByteArray input;
    for (const HostJob &job : m_jobs)
        input += CarriedPath(job.source) + '\0' + CarriedPath(job.output) + '\0';
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // rsync keeps dates, and in the modes that never overwrite it leaves a
    // name taken here since the plan as it is; from 3.2.4 it needs its old
    // way with arguments to carry any name whole.
    environment.insert(QStringLiteral("PARALLEL_RSYNC_OPTS"),
                       m_replaces ? QStringLiteral("-rlDzRt") : QStringLiteral("-rlDzRt --ignore-existing"));
    environment.insert(QStringLiteral("RSYNC_OLD_ARGS"), QStringLiteral("1"));

    QDir().mkpath(QFileInfo(m_records).absolutePath());
    if (!m_records.open(QIODevice::Append))
        m_report.problems.push_back({QStringLiteral("this machine"),
                                     QStringLiteral("cannot keep the hosts' records in %1: %2; a run stopped now "
                                                    "converts everything again")
                                         .arg(m_records.fileName(), m_records.errorString())});
    m_parallel = std::make_unique<QProcess>();
    m_parallel->setProcessEnvironment(environment);
    connect(m_parallel.get(), &QProcess::readyReadStandardOutput, this, [this] {
        m_records.write(m_parallel->readAllStandardOutput());
        m_records.flush();
    });
    m_parallel->setWorkingDirectory(QStringLiteral("/")); // an output comes back to its path below here
    connect(m_parallel.get(), &QProcess::finished, this, &HostRun::parallelEnded);
    connect(m_parallel.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            parallelEnded();
    });
    m_parallel->start(QStringLiteral("parallel"),
                      QStringList{QStringLiteral("--will-cite"), QStringLiteral("-0"), QStringLiteral("-N2"),
                                  QStringLiteral("--line-buffer"), // a record is kept before its output comes back
                                  QStringLiteral("--sshlogin"), m_usable.join(u','), QStringLiteral("--ssh"),
                                  sshCommand().join(u' '), QStringLiteral("--workdir"), QStringLiteral("..."),
                                  QStringLiteral("--transferfile"), QStringLiteral("{1}"), QStringLiteral("--return"),
                                  QStringLiteral("{2}"), QStringLiteral("--cleanup"), QStringLiteral("--joblog"),
                                  m_folder.filePath(QStringLiteral("joblog"))}
                          + m_command);
    m_parallel->write(input);
    m_parallel->closeWriteChannel();
}

void HostRun::parallelEnded()
{
    if (m_parallel->error() == QProcess::FailedToStart)
        m_report.problems.push_back({QStringLiteral("GNU parallel"), m_parallel->errorString()});
    m_records.write(m_parallel->readAllStandardOutput());
    m_records.close();
    if (m_records.open(QIODevice::ReadOnly)) {
        m_report.madeElsewhere = OutputsInHostRecords(m_records.readAll());
        m_records.close();
    }
    QFile log(m_folder.filePath(QStringLiteral("joblog")));
    if (log.open(QIODevice::ReadOnly)) {
        const auto failures = FailuresByHost(log.readAll());
        for (auto host = failures.begin(); host != failures.end(); ++host)
            if (host->first > 0)
                m_report.problems.push_back(
                    {host.key(), QStringLiteral("%1 of %2 conversions failed there").arg(host->first).arg(host->second)});
    }
    m_parallel.release()->deleteLater(); // its signal is still being delivered
    closeConnections();
}

void HostRun::closeConnections()
{
    m_closing = int(m_usable.size());
    if (m_closing == 0) {
        end();
        return;
    }
    for (const QString &host : std::as_const(m_usable)) {
        auto *close = new QProcess(this);
        const QStringList ssh = sshCommand();
        connect(close, &QProcess::finished, this, [this, close] {
            close->deleteLater();
            if (--m_closing == 0)
                end();
        });
        close->start(ssh.first(), ssh.mid(1) << QStringLiteral("-O") << QStringLiteral("exit") << HostName(host));
    }
}

void HostRun::end()
{
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(m_report); }, Qt::QueuedConnection);
}

} // namespace sorvane
