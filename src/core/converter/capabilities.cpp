/*
 * Decides, row by row, whether the converter can write each entry of the output format list with
 * the other options as chosen, by running short trial conversions of a tone it generates itself.
 * follow copies the options, voids everything when the converter file's identity has changed, and
 * gives each row whose argument list changed either a cached verdict or a place in m_queue.
 * launchTrials starts queued rows up to m_trialsAtOnce, the hurried row first, and trialEnded
 * turns each process's end into a verdict, retries with the next source shape, or records the
 * result. Trials made obsolete by new options wait in m_stopping until their process reports done.
 * Verdicts persist as JSON keyed by argument list and checked against the cache version and the
 * converter identity.
 */
#include "converter/capabilities.h"

#include "converter/commandline.h"
#include "converter/converterprocess.h"
#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "failures.h"
#include "run/outputnames.h"
#include "settings/atomicfile.h"
#include "system/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Sources a trial stands for when the result depends on the source, the most
// common first: 44.1 kHz stereo, 8 kHz mono (speech), 48 kHz stereo (video).
struct SourceShape
{
    int sampleRate;
    int channels;
};
// Row::nextShape indexes this array, and trialEnded stops retrying once the index reaches its
// size; verdictOf keeps the reason of the first refusal, so the order decides which reason is
// shown.
constexpr std::array<SourceShape, 3> SourceShapes{{{44100, 2}, {8000, 1}, {48000, 2}}};

// At 44100 Hz this gives 4410 frames, and at 8000 Hz 800 frames.
constexpr double ToneSeconds = 0.1;
// loadCache ignores a file with any other version, so changing this voids every saved verdict.
constexpr int CacheVersion = 2;

// The private folders of trials, in the temporary folder.
constexpr std::string_view TrialFolderPrefix = "sorvane-trials-";
// A copy of the program locks its trial folder only just after making it.
constexpr std::chrono::minutes TrialFolderLockDelay{1};

// Removes the trial folders that programs killed during their trials left
// behind: those no running copy holds the lock of, unchanged for a while.
void RemoveStaleTrialFolders(const fs::path &temporaryFolder)
{
    // An error while listing ends the loop early and is not reported.
    std::error_code error;
    // Folders written within the last minute are skipped, which covers the gap between a folder's
    // creation and its lock in sourceFile.
    const auto oldEnough = fs::file_time_type::clock::now() - TrialFolderLockDelay;
    for (fs::directory_iterator entry(temporaryFolder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path &folder = entry->path();
        std::error_code ignored; // a folder of another user's is theirs to remove
        // Only directories with the prefix qualify; a symlink is skipped so that whatever it
        // points to is left alone.
        if (!folder.filename().string().starts_with(TrialFolderPrefix) || !entry->is_directory(ignored)
            || fs::is_symlink(entry->symlink_status(ignored)) || entry->last_write_time(ignored) > oldEnough)
            continue;
        // The lock object lives until the end of the if statement, so it is still held while the
        // folder is removed.
        if (const PathLock alone = TryFolderAloneLock(folder); alone.held())
            fs::remove_all(folder, ignored);
    }
}

// Gives the integer's bytes in little-endian order, as WAV headers and samples need, whatever the
// host's byte order.
template<typename T>
QByteArray LittleEndian(T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, sizeof bytes);
}

// A short 440 Hz tone as a 16-bit PCM WAV file.
QByteArray ToneWav(const SourceShape &shape)
{
    // The result is truncated toward zero.
    const int frames = int(shape.sampleRate * ToneSeconds);
    QByteArray samples;
    for (int frame = 0; frame < frames; ++frame) {
        // A peak amplitude of 8000 stays well inside the 16-bit range; the same sample is written
        // once per channel, interleaved.
        const auto value = qint16(8000 * std::sin(2 * std::numbers::pi * 440 * frame / shape.sampleRate));
        for (int channel = 0; channel < shape.channels; ++channel)
            samples += LittleEndian(value);
    }
    // Two bytes per sample per channel: 4 for stereo and 2 for mono, so the byte rate for 44.1 kHz
    // stereo is 44100 × 4 = 176400.
    const auto blockAlign = quint16(shape.channels * 2);
    // The RIFF size is 36 plus the data size because it counts everything after its own 8 bytes;
    // for 44.1 kHz stereo the data is 4410 × 4 = 17640 bytes and the RIFF size is 17676, followed
    // by a 16-byte fmt chunk of format 1 with 16 bits per sample.
    return "RIFF" + LittleEndian(quint32(36 + samples.size())) + "WAVEfmt " + LittleEndian(quint32(16))
        + LittleEndian(quint16(1)) + LittleEndian(quint16(shape.channels)) + LittleEndian(quint32(shape.sampleRate))
        + LittleEndian(quint32(shape.sampleRate) * blockAlign) + LittleEndian(blockAlign) + LittleEndian(quint16(16))
        + "data" + LittleEndian(quint32(samples.size())) + samples;
}

} // namespace

// The row it tests, its process, the output path it should write, and the source and output paths
// paired with the patterns that verdictOf passes to the reason helpers.
struct FormatCapabilities::Trial
{
    int row;
    std::unique_ptr<ConverterProcess> process;
    fs::path output;
    QList<NamedFile> files;
};

QString FormatCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/sorvane-request/formats.json");
}

QString UnavailableFormatHint(const QString &reason)
{
    return QCoreApplication::translate("Messages", " 変換できません: ") + reason;
}

RunOnFormat RunOnFormatOf(const FormatVerdict &verdict)
{
    switch (verdict.state) {
    case FormatState::Pending:
        return RunOnFormat::Wait;
    case FormatState::Unavailable:
        return RunOnFormat::Refused;
    case FormatState::Available:
    case FormatState::Unknown:
        break;
    }
    return RunOnFormat::Go;
}

bool BlamesSettings(FailureKind kind)
{
    return kind == FailureKind::CopyWithChanges || kind == FailureKind::SettingsNotSupported;
}

QString UnavailableFormatMessage(const OptionList &formats, int row, const FormatVerdict &verdict)
{
    return (BlamesSettings(verdict.kind)
                ? QCoreApplication::translate("Messages", "ﾌｧｲﾙ形式「%1 %2」は、選んだ設定では変換できません。\n%3")
                : QCoreApplication::translate("Messages", "ﾌｧｲﾙ形式「%1 %2」は、この変換プログラムでは変換できません。\n%3"))
        .arg(formats.shownColumnText(row, 0), formats.shownColumnText(row, 1), verdict.reason);
}

// A trialsAtOnce of zero or less becomes one, so launchTrials can always start something. m_rows
// is sized from m_options, which the declaration order initialises first.
FormatCapabilities::FormatCapabilities(QString converter, QString cacheFile, int trialsAtOnce, QObject *parent)
    : QObject(parent)
    , m_converter(std::move(converter))
    , m_cacheFile(std::move(cacheFile))
    , m_trialsAtOnce(std::max(trialsAtOnce, 1))
    , m_rows(std::size_t(m_options.C3_01.rowCount()))
{
    // Clears folders left by killed copies before this instance makes its own; loadCache records
    // the identity that follow compares against later.
    RemoveStaleTrialFolders(PathFromQt(QDir::tempPath()));
    loadCache();
}

// Disconnecting first keeps a done signal sent while a process is destroyed from reaching
// trialEnded or forgetStopping on an object being destroyed.
FormatCapabilities::~FormatCapabilities()
{
    // The converters end before their folder goes.
    for (const auto &trial : m_running)
        trial->process->disconnect(this);
    for (const auto &process : m_stopping)
        process->disconnect(this);
    m_running.clear(); // ends the converters still running
    m_stopping.clear();
    m_folder.reset();
    m_folderLock.release();
    // Verdicts gathered so far are saved even when some trials never finished.
    saveCache();
}

int FormatCapabilities::DefaultTrialsAtOnce()
{
    // At least two trials run at once, even on a single core.
    return std::max(2, UsableProcessorCores());
}

void FormatCapabilities::follow(const OptionSet &options)
{
    // The options are copied first, and then the identity check, which may reset every row, runs
    // before any row compares its key.
    CopyChoices(options, m_options);
    useConverterIdentity();
    for (int row = 0; row < int(m_rows.size()); ++row)
        followRow(row);
    launchTrials();
}

void FormatCapabilities::follow(const OptionSet &options, int row)
{
    CopyChoices(options, m_options);
    useConverterIdentity();
    if (row >= 0 && row < int(m_rows.size()))
        followRow(row);
    launchTrials();
}

void FormatCapabilities::hurry(int row)
{
    // This only changes which queued row launchTrials takes next; a running trial is untouched,
    // and -1 or a row that is not queued leaves plain queue order.
    m_hurried = row;
}

FormatVerdict FormatCapabilities::verdict(int row) const
{
    // A row out of range reads as Unknown rather than failing.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[row].verdict : FormatVerdict{FormatState::Unknown, {}};
}

bool FormatCapabilities::pending() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row &row) {
        // Rows never followed have an empty key and are not counted, even though their default
        // verdict is Pending.
        return !row.key.isEmpty() && row.verdict.state == FormatState::Pending;
    });
}

void FormatCapabilities::followRow(int row)
{
    const QString key = trialKey(row);
    Row &state = m_rows[row];
    // With the same argument list the verdict still holds, and a trial already running is left to
    // finish.
    if (key == state.key)
        return;
    dropTrial(row);
    // This also resets nextShape to the first source and clears the stored first refusal.
    state = {key, {}, 0, {}};
    if (m_converter.isEmpty()) {
        decide(row, {FormatState::Unknown, {}});
        return;
    }
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd()) {
        decide(row, *cached);
        return;
    }
    // A queued row stays Pending, and the signal reports that the row was reset to Pending.
    m_queue.push_back(row);
    Q_EMIT verdictChanged(row);
}

// The argument list of the row's trial, with placeholder paths.
QString FormatCapabilities::trialKey(int row)
{
    // This changes the selection inside m_options for every later reader; startTrial selects its
    // row again before building its command.
    m_options.C3_01.setItemIndex(row);
    const std::string extension = OutputExtension(m_options).value_or(".wav");
    // The fixed placeholder names keep the key independent of where the trial folder lies.
    return QString::fromUtf8(BuildCommandLine(m_options, "source.wav", "output" + extension).text());
}

// Whether the row's result depends on the source: it keeps the source's
// format, sample rate or channels.
bool FormatCapabilities::keepsSourceShape(int row) const
{
    // Format row 0 builds -acodec copy, and row 0 of C3_03 or C3_04 adds no -ar or -ac, so in each
    // of these cases the output follows the source.
    return row == 0 || EffectiveRow(m_options.C3_03) == 0 || EffectiveRow(m_options.C3_04) == 0;
}

void FormatCapabilities::decide(int row, FormatVerdict verdict)
{
    m_rows[row].verdict = std::move(verdict);
    Q_EMIT verdictChanged(row);
}

void FormatCapabilities::launchTrials()
{
    while (m_running.size() < std::size_t(m_trialsAtOnce) && !m_queue.empty()) {
        // The hurried row is taken wherever it sits in the queue, and otherwise the oldest row is.
        auto next = std::find(m_queue.begin(), m_queue.end(), m_hurried);
        if (next == m_queue.end())
            next = m_queue.begin();
        const int row = *next;
        m_queue.erase(next);
        startTrial(row);
    }
}

void FormatCapabilities::startTrial(int row)
{
    // The shape index counts the sources this row has already been refused with.
    const fs::path source = sourceFile(m_rows[row].nextShape);
    if (source.empty()) {
        // Without a folder the row becomes Unknown directly; trialEnded is not reached, so nothing
        // is cached.
        decide(row, {FormatState::Unknown, TrialFolderReason()});
        return;
    }
    auto trial = std::make_unique<Trial>();
    Trial *t = trial.get();
    t->row = row;
    m_options.C3_01.setItemIndex(row);
    // The counter gives every output a unique name, so a stopped trial whose output is still being
    // removed cannot clash with a new trial for the same row.
    t->output = source.parent_path() / ("trial-" + std::to_string(++m_trialsStarted) + OutputExtension(m_options).value_or(".wav"));
    // A reason speaks of the kind of file, not of the trial's own files.
    t->files = {{QtPath(source), QStringLiteral("*.wav")}, {QtPath(t->output), u'*' + QtPath(t->output.extension())}};
    t->process = std::make_unique<ConverterProcess>(m_converter, BuildCommandLine(m_options, source, t->output));
    t->process->setTimeLimit(TrialTimeLimit);
    // Capturing the raw Trial pointer works because the connection is cut in trialEnded, dropTrial
    // and the destructor before the Trial is destroyed.
    connect(t->process.get(), &ConverterProcess::done, this, [this, t](const ConverterEnd &end) { trialEnded(t, end); });
    m_running.push_back(std::move(trial));
    // The trial is counted in m_running before its process starts.
    t->process->start();
}

void FormatCapabilities::trialEnded(Trial *t, const ConverterEnd &end)
{
    const int row = t->row;
    const FormatVerdict verdict = verdictOf(*t, end);
    std::error_code ignored;
    fs::remove(t->output, ignored);
    t->process->disconnect(this);
    // The process is still sending done, so it is released and deleted from the event loop rather
    // than destroyed here.
    t->process.release()->deleteLater(); // its signal is still being delivered
    // This destroys the Trial, so t must not be used after this line.
    m_running.erase(std::find_if(m_running.begin(), m_running.end(), [t](const auto &r) { return r.get() == t; }));

    // Example: a row that keeps the source shape and is refused with 44.1 kHz stereo is queued
    // again with 8 kHz mono, then 48 kHz stereo; only the third refusal reaches decide, and any
    // success ends the retries.
    if (verdict.state == FormatState::Unavailable && keepsSourceShape(row)
        && ++m_rows[row].nextShape < int(SourceShapes.size())) {
        m_queue.push_back(row); // the next kind of source
    } else {
        // Unknown results (no start, hang, crash) are not cached, so the next run tries them
        // again.
        if (verdict.state != FormatState::Unknown)
            remember(m_rows[row].key, verdict);
        decide(row, verdict);
    }
    launchTrials();
    // allDecided comes only from here, after a trial ends; rows decided from the cache alone never
    // send it.
    if (m_running.empty() && m_queue.empty()) {
        saveCache();
        Q_EMIT allDecided();
    }
}

// What the end of a trial says about its row. The reason of a refusal is the
// one the first kind of source got, the most common: the converter's words,
// after ours when they blame the other settings rather than the format.
FormatVerdict FormatCapabilities::verdictOf(const Trial &t, const ConverterEnd &end)
{
    switch (end.ending) {
    case ConverterEnding::FailedToStart:
        return {FormatState::Unknown, ReasonOf(FailureKind::ConverterNotStarted, end.startError).text};
    case ConverterEnding::TimedOut:
    case ConverterEnding::Stopped:
        return {FormatState::Unknown, ConverterHungReason()};
    case ConverterEnding::Crashed:
        return {FormatState::Unknown, FailureText(FailureKind::ConverterCrashed)};
    case ConverterEnding::Succeeded:
        // A success that wrote no file falls through and is handled as a refusal.
        if (IsRegularFile(t.output))
            return {FormatState::Available, {}};
        break;
    case ConverterEnding::ExitCode:
        break;
    }
    // The reason is worked out only for the first refusal; later shapes return the stored verdict
    // unchanged.
    FormatVerdict &first = m_rows[t.row].firstRefusal;
    if (first.reason.isEmpty()) {
        const QStringList lines = t.process->errors().lines();
        const QString words = ConverterReason(lines, t.files);
        // When no converter words were found, the kind is ConverterSaid.
        const FailureKind kind = words.isEmpty() ? FailureKind::ConverterSaid : ConverterFailureKind(lines, t.files);
        first = {FormatState::Unavailable, BlamesSettings(kind) ? ReasonOf(kind, words).text : words, kind};
    }
    // With no words at all, the text falls back to the exit code, or, after an exit status of
    // success, to the missing output.
    if (first.reason.isEmpty())
        first.reason = end.ending == ConverterEnding::ExitCode ? FailureText(FailureKind::ConverterError).arg(end.exitCode)
                                                               : FailureText(FailureKind::NoOutput);
    return first;
}

void FormatCapabilities::remember(const QString &key, const FormatVerdict &verdict)
{
    // A key keeps its first position in the order when its verdict is replaced, and saveCache
    // trims by that order.
    if (!m_cache.contains(key))
        m_cacheOrder.append(key);
    m_cache.insert(key, verdict);
    m_cacheChanged = true;
}

// Stops the row's trial, if one runs, and takes it off the queue.
void FormatCapabilities::dropTrial(int row)
{
    // Every queued copy of the row is removed.
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), row), m_queue.end());
    const auto running = std::find_if(m_running.begin(), m_running.end(), [row](const auto &r) { return r->row == row; });
    if (running == m_running.end())
        return;
    ConverterProcess *process = (*running)->process.get();
    process->disconnect(this);
    const fs::path output = (*running)->output;
    // The process stays owned until done arrives; the new connection removes its partial output
    // and then frees it.
    connect(process, &ConverterProcess::done, this, [this, process, output] {
        std::error_code ignored;
        fs::remove(output, ignored);
        forgetStopping(process);
    });
    process->stop();
    // Ownership of the process moves to m_stopping, so erasing the Trial on the next line does not
    // destroy it.
    m_stopping.push_back(std::move((*running)->process));
    m_running.erase(running);
}

void FormatCapabilities::forgetStopping(ConverterProcess *process)
{
    const auto stopping = std::find_if(m_stopping.begin(), m_stopping.end(), [process](const auto &p) { return p.get() == process; });
    process->disconnect(this);
    // This is released for the same reason as in trialEnded: done is still being delivered.
    stopping->release()->deleteLater(); // its signal is still being delivered
    m_stopping.erase(stopping);
}

// The short source of the given shape in the private folder, written when
// first needed; empty when the folder cannot be had.
fs::path FormatCapabilities::sourceFile(int shape)
{
    if (!m_folder) {
        // QTemporaryDir replaces XXXXXX with random characters, and the prefix lets
        // RemoveStaleTrialFolders find the folder.
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + QLatin1String(TrialFolderPrefix)
                                                   + QStringLiteral("XXXXXX"));
        if (m_folder->isValid())
            m_folderLock = ShareFolderLock(PathFromQt(m_folder->path()));
    }
    // A folder that failed is kept, so every later trial also gets an empty path and creation is
    // not tried again.
    if (!m_folder->isValid())
        return {};
    const SourceShape &s = SourceShapes[shape];
    // For example, the first shape gives source-44100-2.wav.
    const fs::path file = PathFromQt(m_folder->path()) / ("source-" + std::to_string(s.sampleRate) + '-' + std::to_string(s.channels) + ".wav");
    // The tone is written once per shape and reused by every later trial.
    if (!IsRegularFile(file) && !ReplaceFileAtomically(QtPath(file), ToneWav(s)))
        return {};
    return file;
}

// The converter's path, size and modification time.
QString FormatCapabilities::converterIdentity() const
{
    std::error_code ignored;
    const fs::path path = PathFromQt(m_converter);
    // A missing converter file still gives an identity, built from the error values file_size and
    // last_write_time return.
    return QStringLiteral("%1 %2 %3")
        .arg(m_converter)
        .arg(fs::file_size(path, ignored))
        .arg(fs::last_write_time(path, ignored).time_since_epoch().count());
}

// A converter file that changed makes every verdict void.
void FormatCapabilities::useConverterIdentity()
{
    const QString identity = converterIdentity();
    if (identity == m_identity)
        return;
    m_identity = identity;
    m_cache.clear();
    m_cacheOrder.clear();
    m_cacheChanged = true;
    // Emptying every row clears its key, so the followRow calls that follow see a change and start
    // over; no verdictChanged is sent here.
    for (int row = 0; row < int(m_rows.size()); ++row) {
        dropTrial(row);
        m_rows[row] = {};
    }
}

// The verdicts kept for this very converter; anything else in the file is ignored.
void FormatCapabilities::loadCache()
{
    // The identity is recorded even when the file cannot be read.
    m_identity = converterIdentity();
    QFile file(m_cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // A wrong version or another converter's identity discards the whole file.
    if (root.value(u"version").toInt() != CacheVersion || root.value(u"converter").toString() != m_identity)
        return;
    for (const QJsonValue &entry : root.value(u"verdicts").toArray()) {
        const QJsonObject verdict = entry.toObject();
        const QString trial = verdict.value(u"trial").toString();
        // An entry without available set to true counts as Unavailable.
        const FormatState state = verdict.value(u"available").toBool() ? FormatState::Available : FormatState::Unavailable;
        if (!m_cache.contains(trial))
            m_cacheOrder.append(trial);
        const FailureKind kind = FailureKindOfCode(verdict.value(u"code").toString());
        // A code that maps to None is stored as ConverterSaid.
        m_cache.insert(trial, {state, verdict.value(u"reason").toString(),
                               kind == FailureKind::None ? FailureKind::ConverterSaid : kind});
    }
}

// Writes the newest verdicts, when there are new ones, replacing the file whole.
void FormatCapabilities::saveCache()
{
    // Without a converter every verdict is Unknown and none is ever remembered, so nothing is
    // written.
    if (!m_cacheChanged || m_converter.isEmpty())
        return;
    QJsonArray verdicts;
    // Only the newest CachedVerdictLimit keys are written: with 4100 keys, indices 100 to 4099;
    // the cache in memory is not trimmed.
    for (qsizetype i = std::max<qsizetype>(0, m_cacheOrder.size() - CachedVerdictLimit); i < m_cacheOrder.size(); ++i) {
        const FormatVerdict &verdict = m_cache[m_cacheOrder[i]];
        verdicts.append(QJsonObject{{"trial", m_cacheOrder[i]},
                                    {"available", verdict.state == FormatState::Available},
                                    {"reason", verdict.reason},
                                    {"code", FailureCode(verdict.kind)}});
    }
    const QJsonObject root{{"version", CacheVersion}, {"converter", m_identity}, {"verdicts", verdicts}};
    QDir().mkpath(QFileInfo(m_cacheFile).path());
    // A failed write leaves m_cacheChanged set, so a later save, as in the destructor, tries
    // again.
    if (ReplaceFileAtomically(m_cacheFile, QJsonDocument(root).toJson(QJsonDocument::Compact)))
        m_cacheChanged = false;
}

} // namespace sorvane
