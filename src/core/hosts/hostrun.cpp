#include "hosts/hostrun.h"

#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/pathparts.h"
#include "paths/pathtext.h"
#include "run/outputcheck.h"
#include "run/outputfolders.h"
#include "run/partialfile.h"
#include "run/syncrecord.h"
#include "settings/settings.h"
#include "system/platform.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

// Each connection to a host is shared by the jobs and checks of this run
// that go there (its socket in the run's own folder); nothing ever waits for
// a password or a host-key question, and a host that stops answering is
// given up within a minute.
const QString SshOptions = QStringLiteral(
    " -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=15 -o ServerAliveCountMax=3"
    " -o ControlMaster=auto -o ControlPersist=60 -o \"ControlPath=%1/%C\"");

// Run on each host before it gets work; exit status 3 with the reason when
// something is missing, else its processor cores and the program's version.
const QString HostCheckScript = QStringLiteral(
    "for p in sorvane-batch ffmpeg; do command -v $p >/dev/null 2>&1 || { echo \"no $p on the PATH\"; exit 3; }; "
    "done; getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1; sorvane-batch --version");
constexpr int SomethingMissing = 3;
constexpr int SshFailed = 255;
const QString ThisMachine = QStringLiteral(":");

// "4/user@host" names user@host.
QString HostName(const QString &sshlogin)
{
    return sshlogin.mid(sshlogin.indexOf(u'/') + 1);
}

// The N of "N/host": 0 when the list leaves it to the host's cores, nothing when it is no number.
std::optional<int> SlotsGiven(const QString &sshlogin)
{
    const qsizetype slash = sshlogin.indexOf(u'/');
    if (slash < 0)
        return 0;
    bool number = false;
    const int slots = sshlogin.left(slash).toInt(&number);
    return number && slots > 0 ? std::optional(slots) : std::nullopt;
}

fs::path AbsolutePath(const fs::path &path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

QString LastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed());
}

// A file's extension when it is plain letters and digits, with its dot: the
// job's copy on a host keeps it, so that the converter and the tag library
// take the file as they would here; other bytes stay here.
QByteArray PlainExtension(const fs::path &path)
{
    const QByteArray bytes = PathBytes(path);
    const std::string_view extension = Extension({bytes.constData(), std::size_t(bytes.size())}, NativePathRule);
    const bool plain = extension.size() > 1 && extension.size() <= 16
        && std::all_of(extension.begin() + 1, extension.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    return plain ? QByteArray(extension.data(), qsizetype(extension.size())) : QByteArray();
}

// The length of the whole records at the start of a records file: three
// NUL-ended fields each.
qint64 WholeRecordsLength(const QByteArray &records)
{
    qint64 whole = 0;
    int fields = 0;
    for (qsizetype at = records.indexOf('\0'); at >= 0; at = records.indexOf('\0', at + 1))
        if (++fields % 3 == 0)
            whole = at + 1;
    return whole;
}

} // namespace

// A host of the list, and how its part of the run goes.
struct HostRun::Host
{
    explicit Host(const QString &sshlogin)
        : name(HostName(sshlogin))
        , slots(SlotsGiven(sshlogin).value_or(0))
    {
    }

    QString name;  // user@host, or ":" for this machine
    int slots;     // conversions at once there; 0 until its check tells its cores
    int running = 0;
    int converted = 0;
    int failed = 0;
    bool usable = false; // it passed its check
    QString lost;        // why it takes no more work since
};

// A job on its way through a host.
struct HostRun::Running
{
    std::size_t job;
    Host *host;
    fs::path partial;
    std::optional<PartialClaim> claim;
    std::unique_ptr<QProcess> process;
    std::vector<fs::path> links; // to names Qt cannot carry, in the run's own folder
};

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
    if (!SlotsGiven(sshlogin))
        return QStringLiteral("\"%1\": the number before / must be 1 or more").arg(sshlogin);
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
        digest.addData(PathBytes(AbsolutePath(source)) + '\0');
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sorvane-request/hosts-")
        + QString::fromLatin1(digest.result().toHex().left(32)) + QStringLiteral(".records");
}

HostRun::HostRun(QStringList hosts, std::vector<HostJob> jobs, const OptionSet &options, QString recordsFile,
                 QObject *parent)
    : QObject(parent)
    , m_jobs(std::move(jobs))
    , m_options(options)
    , m_replaces(options.destinationMode() == DestinationMode::BesideOverwriting
                 || options.destinationMode() == DestinationMode::InStep)
    , m_records(recordsFile)
    , m_folders(std::make_unique<OutputFolders>())
    , m_staging(QStringLiteral("/tmp/sv-XXXXXX")) // short: a socket's path has room for some 100 bytes
{
    for (const QString &login : std::as_const(hosts))
        m_hosts.push_back(std::make_unique<Host>(login));
    // The options go with each job, no file to send.
    m_arguments = " --settings /dev/null";
    for (const QByteArray &assignment : SettingAssignments(options))
        m_arguments += " --set " + ShellQuoted(assignment);
    for (std::size_t job = 0; job < m_jobs.size(); ++job)
        m_waiting.push_back(job);
}

HostRun::~HostRun()
{
    for (const auto &running : m_running)
        running->process->disconnect(this);
}

QStringList HostRun::sshCommand() const
{
    const QString ssh = qEnvironmentVariable("PARALLEL_SSH", QStringLiteral("ssh"));
    return QProcess::splitCommand(ssh + SshOptions.arg(m_staging.path()));
}

void HostRun::start()
{
    if (!m_staging.isValid()) { // no private place for the connections: everything converts here
        m_report.problems.push_back(
            {QStringLiteral("this machine"),
             QStringLiteral("cannot make a folder for the ssh connections: %1; no host is used").arg(m_staging.errorString())});
        end();
        return;
    }
    QMetaObject::invokeMethod(this, &HostRun::checkHosts, Qt::QueuedConnection);
}

void HostRun::cancel()
{
    m_cancelled = true;
    m_waiting.clear();
    for (QProcess *check : findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly))
        check->terminate();
    for (const auto &running : m_running)
        if (running->host->name != ThisMachine || !EndProcessGroup(running->process->processId(), false))
            running->process->terminate(); // ssh ends its session
    if (m_checking == 0 && m_running.empty())
        reportHosts();
}

void HostRun::checkHosts()
{
    if (m_jobs.empty() || m_cancelled) {
        end();
        return;
    }
    m_checking = int(m_hosts.size());
    for (const auto &host : m_hosts) {
        if (host->name == ThisMachine) {
            if (host->slots == 0)
                host->slots = UsableProcessorCores();
            host->usable = true;
            --m_checking;
            continue;
        }
        auto *check = new QProcess(this);
        const QStringList ssh = sshCommand();
        check->setStandardInputFile(QProcess::nullDevice());
        connect(check, &QProcess::finished, this, [this, &host = *host, check] { hostChecked(host, check); });
        connect(check, &QProcess::errorOccurred, this, [this, &host = *host, check](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                hostChecked(host, check);
        });
        check->start(ssh.first(), ssh.mid(1) << host->name << HostCheckScript);
    }
    if (m_checking == 0)
        startJobs();
}

void HostRun::hostChecked(Host &host, QProcess *check)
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
    else if (output.trimmed().split('\n').size() != 2)
        reason = QStringLiteral("its non-interactive login prints to standard output, which would mix with the "
                                "outputs: \"%1\"")
                     .arg(QString::fromLocal8Bit(output.trimmed().split('\n').first()));
    host.usable = reason.isEmpty() && !m_cancelled;
    if (!reason.isEmpty() && !m_cancelled)
        m_report.problems.push_back({host.name, reason + QStringLiteral("; left out")});
    else if (host.slots == 0)
        host.slots = std::max(1, output.split('\n').first().trimmed().toInt());
    if (--m_checking == 0)
        startJobs();
}

// Gives each free slot of a working host a waiting job; ends the run once
// nothing runs and nothing more can start.
void HostRun::startJobs()
{
    for (const auto &host : m_hosts)
        while (!m_cancelled && !m_waiting.empty() && host->usable && host->lost.isEmpty()
               && host->running < host->slots) {
            const std::size_t job = m_waiting.front();
            m_waiting.pop_front();
            startJob(*host, job);
        }
    if (m_running.empty())
        reportHosts();
}

void HostRun::startJob(Host &host, std::size_t job)
{
    const HostJob &paths = m_jobs[job];
    const std::optional<SizeAndTime> source = FileSizeAndTime(paths.source);
    PrepareOutputFolder(m_options, paths.output);
    if (!source || m_folders->make(m_options, paths.output).kind != FailureKind::None)
        return; // the run here says why
    auto running = std::make_unique<Running>(Running{job, &host, PartialPathFor(paths.output), {}, {}, {}});
    running->claim.emplace(running->partial);
    std::FILE *created = std::fopen(running->partial.c_str(), "wbx"); // a name no file holds
    if (!created)
        return; // the run here says why
    std::fclose(created);
    running->claim->lockCreatedFile();
    const std::optional<QString> input = QtReachable(paths.source, "source-" + std::to_string(job), running->links);
    const std::optional<QString> output = QtReachable(running->partial, "output-" + std::to_string(job), running->links);
    if (!input || !output) {
        std::error_code ignored;
        fs::remove(running->partial, ignored);
        for (const fs::path &link : running->links)
            fs::remove(link, ignored);
        return;
    }

    // The job's folder on the host goes however the job ends: a session cut
    // off here ends it when it next writes.
    const QByteArray sourceCopy = "\"$d/source" + PlainExtension(paths.source) + '"';
    const QByteArray outputCopy = "\"$d/output" + PlainExtension(paths.output) + '"';
    const QByteArray program = host.name == ThisMachine
        ? ShellQuoted(QFile::encodeName(QCoreApplication::applicationFilePath())) // this very program
        : QByteArray("sorvane-batch");
    const QByteArray script = "d=$(mktemp -d \"${TMPDIR:-/tmp}/sorvane-job.XXXXXXXX\") || exit 3; "
                              "trap 'rm -rf \"$d\"' EXIT; trap 'exit 3' HUP INT PIPE TERM; "
                              "cat >" + sourceCopy + " && [ \"$(wc -c <" + sourceCopy + ")\" -eq "
        + QByteArray::number(qulonglong(source->size)) + " ] || { echo 'the source did not arrive whole' >&2; exit 3; }; "
        + program + m_arguments + (paths.loudness.isEmpty() ? QByteArray() : " --loudness " + ShellQuoted(paths.loudness))
        + " --output " + outputCopy + " -- " + sourceCopy + " >/dev/null 2>&1 || exit 1; "
        + "cat " + outputCopy + " || exit 3";

    QProcess &process = *(running->process = std::make_unique<QProcess>());
    IsolateChildProcess(process);
    process.setStandardInputFile(*input);
    process.setStandardOutputFile(*output, QIODevice::Truncate);
    connect(&process, &QProcess::finished, this, [this, at = running.get()] { jobEnded(at); });
    connect(&process, &QProcess::errorOccurred, this, [this, at = running.get()](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            jobEnded(at);
    });
    ++host.running;
    m_running.push_back(std::move(running));
    if (host.name == ThisMachine)
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLocal8Bit(script)});
    else {
        const QStringList ssh = sshCommand();
        process.start(ssh.first(), ssh.mid(1) << host.name
                                                << QStringLiteral("sh -c ") + QString::fromLocal8Bit(ShellQuoted(script)));
    }
}

// A path QProcess can open: the path itself, or a link to it named `name`
// in the run's own folder when Qt cannot carry its bytes.
std::optional<QString> HostRun::QtReachable(const fs::path &path, const std::string &name,
                                            std::vector<fs::path> &links) const
{
    if (IsQtRepresentable(path))
        return QtPath(path);
    const fs::path link = PathFromQt(m_staging.path()) / name;
    std::error_code error;
    fs::create_symlink(AbsolutePath(path), link, error);
    if (error)
        return std::nullopt;
    links.push_back(link);
    return QtPath(link);
}

void HostRun::jobEnded(Running *running)
{
    const auto at = std::find_if(m_running.begin(), m_running.end(),
                                 [running](const auto &each) { return each.get() == running; });
    if (at == m_running.end())
        return; // FailedToStart, then finished
    std::unique_ptr<Running> ended = std::move(*at);
    m_running.erase(at);
    QProcess &process = *ended->process;
    Host &host = *ended->host;
    --host.running;
    const HostJob &job = m_jobs[ended->job];
    const bool sessionFailed = process.error() == QProcess::FailedToStart || process.exitStatus() == QProcess::CrashExit
        || (host.name != ThisMachine && process.exitCode() == SshFailed);
    std::error_code ignored;
    const bool whole = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && IncompleteOutputReason(ended->partial, {}).kind == FailureKind::None;
    if (whole)
        record(job); // first: a run killed in between converts it again at its name, never under a new one
    if (whole
        && PlacePartialOutput(ended->partial, job.output, fs::last_write_time(job.source, ignored), m_replaces).kind
            == FailureKind::None) {
        ++host.converted;
        m_report.madeElsewhere.insert_or_assign(PathByteString(AbsolutePath(job.source)),
                                                PathByteString(AbsolutePath(job.output)));
    } else if (sessionFailed && !m_cancelled) {
        if (host.lost.isEmpty())
            host.lost = process.error() == QProcess::FailedToStart ? process.errorString()
                : process.exitStatus() == QProcess::CrashExit  ? QStringLiteral("the session was cut off")
                                                               : LastLine(process.readAllStandardError());
        m_waiting.push_front(ended->job); // another host takes it
    } else if (!m_cancelled)
        ++host.failed;
    fs::remove(ended->partial, ignored); // gone already when placed
    for (const fs::path &link : ended->links)
        fs::remove(link, ignored);
    process.disconnect(this);
    ended->process.release()->deleteLater(); // its signal is still being delivered
    QMetaObject::invokeMethod(this, &HostRun::startJobs, Qt::QueuedConnection); // never from within a start
}

// A job's output that came back whole, in the records file, so that a run
// stopped from now on does not convert it again.
void HostRun::record(const HostJob &job)
{
    if (!m_records.isOpen()) {
        QDir().mkpath(QFileInfo(m_records).absolutePath());
        if (m_records.open(QIODevice::ReadWrite)) {
            // A record torn by a run that was killed goes, or those after it would not read.
            m_records.resize(WholeRecordsLength(m_records.readAll()));
            m_records.close();
        }
        if (!m_records.open(QIODevice::Append))
            m_report.problems.push_back({QStringLiteral("this machine"),
                                         QStringLiteral("cannot keep the hosts' records in %1: %2; a run stopped now "
                                                        "converts everything again")
                                             .arg(m_records.fileName(), m_records.errorString())});
    }
    if (m_records.isOpen()) {
        // One write: a record is whole, or torn at the file's end.
        m_records.write(QByteArrayLiteral("OK\0") + PathBytes(AbsolutePath(job.source)) + '\0'
                        + PathBytes(AbsolutePath(job.output)) + '\0');
        m_records.flush();
    }
}

void HostRun::reportHosts()
{
    if (m_checking > 0 || !m_running.empty() || m_ended)
        return;
    m_ended = true;
    m_records.close();
    m_folders->removeEmpty();
    for (const auto &host : m_hosts) {
        if (host->lost.isEmpty() && host->failed > 0)
            m_report.problems.push_back({host->name, QStringLiteral("%1 of %2 conversions failed there")
                                                         .arg(host->failed)
                                                         .arg(host->failed + host->converted)});
        else if (host->usable && !host->lost.isEmpty())
            m_report.problems.push_back({host->name, QStringLiteral("lost during the run (%1); its sources went to the "
                                                                    "other hosts or stayed for this machine")
                                                         .arg(host->lost)});
    }
    closeConnections();
}

void HostRun::closeConnections()
{
    for (const auto &host : m_hosts) {
        if (host->name == ThisMachine)
            continue;
        auto *close = new QProcess(this);
        const QStringList ssh = sshCommand();
        const auto closed = [this, close] {
            close->deleteLater();
            if (--m_closing == 0)
                end();
        };
        connect(close, &QProcess::finished, this, closed);
        connect(close, &QProcess::errorOccurred, this, [closed](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                closed();
        });
        ++m_closing;
        close->start(ssh.first(), ssh.mid(1) << QStringLiteral("-O") << QStringLiteral("exit") << host->name);
    }
    if (m_closing == 0)
        end();
}

void HostRun::end()
{
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(m_report); }, Qt::QueuedConnection);
}

} // namespace sorvane
