/*
 * Picks the sources whose loudness is needed and measures them, several at once. LoudnessSurvey
 * queues the wanted sources; startMore() gives each a LoudnessMeter in its own QThread, up to
 * m_atOnce at a time. Each result reaches measured(), which frees that meter and thread and starts
 * more. shareAlbumOf() pools a folder's blocks into its album loudness once the folder's last
 * source is done. Folders are compared by FileKey's parent path, and finished() comes once, when
 * nothing runs and nothing waits.
 */
#include "loudness/survey.h"

#include "loudness/loudnessmeter.h"
#include "paths/filekeys.h"

#include <algorithm>
#include <set>

namespace sorvane {

namespace fs = std::filesystem;

// Example with Album levelling: converting only a/1 also measures a/2, because it shares the
// folder; under Track only the flagged sources are measured.
std::vector<bool> SourcesToMeasure(const LevellingChoice &choice, const std::vector<fs::path> &sources,
                                   std::vector<bool> toConvert)
{
    if (choice.kind == Levelling::Track)
        return toConvert;
    std::set<fs::path> albums;
    for (std::size_t index = 0; index < sources.size(); ++index)
        if (toConvert[index])
            albums.insert(FileKey(sources[index]).parent_path());
    for (std::size_t index = 0; index < sources.size(); ++index)
        toConvert[index] = toConvert[index] || albums.contains(FileKey(sources[index]).parent_path());
    return toConvert;
}

// `wanted` is indexed like `sources`; only wanted sources are queued and grouped by folder, and
// m_count counts them.
LoudnessSurvey::LoudnessSurvey(const QString &converter, const OptionSet &options, const std::vector<fs::path> &sources,
                               const std::vector<bool> &wanted, int atOnce, QObject *parent)
    : QObject(parent)
    , m_converter(converter)
    , m_options(options)
    , m_sources(sources)
    , m_atOnce(std::max(1, atOnce))
    , m_meters(sources.size())
    , m_tracks(sources.size())
    , m_loudness(sources.size())
    , m_failures(sources.size())
{
    for (std::size_t index = 0; index < sources.size(); ++index)
        if (wanted[index]) {
            m_waiting.push_back(index);
            m_albums[FileKey(sources[index]).parent_path()].push_back(index);
        }
    m_count = int(m_waiting.size());
}

// A survey ended early stops its meters and waits for their threads: a
// meter's converter is killed at once.
LoudnessSurvey::~LoudnessSurvey()
{
    for (Measuring &measuring : m_meters)
        if (measuring.meter) {
            // Disconnected first, so that the stop's result does not reach measured() on a survey
            // being destroyed. Waiting ends once the meter's finished() has quit its thread.
            measuring.meter->disconnect(this);
            QMetaObject::invokeMethod(measuring.meter.get(), &LoudnessMeter::stop);
            measuring.thread->wait();
        }
}

void LoudnessSurvey::start()
{
    // Queued, so that finished() comes from the event loop after start() returns, even when
    // nothing is wanted.
    QMetaObject::invokeMethod(this, &LoudnessSurvey::startMore, Qt::QueuedConnection);
}

void LoudnessSurvey::stop()
{
    m_stopped = true;
    m_waiting.clear();
    for (const Measuring &measuring : m_meters)
        if (measuring.meter)
            QMetaObject::invokeMethod(measuring.meter.get(), &LoudnessMeter::stop);
    // With nothing running this emits finished() at once; otherwise each stopped meter's result
    // reaches measured(), and the last one's call to startMore() emits it.
    startMore();
}

// Each meter works in a thread of its own, which ends with its measurement;
// the meter and the thread are deleted here once both are done.
void LoudnessSurvey::startMore()
{
    while (!m_stopped && m_running < m_atOnce && !m_waiting.empty()) {
        const std::size_t index = m_waiting.front();
        m_waiting.pop_front();
        Measuring &measuring = m_meters[index];
        // Made without a parent, since an object with a parent cannot move to another thread.
        measuring.meter = std::make_unique<LoudnessMeter>(m_converter, m_options, m_sources[index]);
        measuring.thread = std::make_unique<QThread>();
        measuring.meter->moveToThread(measuring.thread.get());
        connect(measuring.thread.get(), &QThread::started, measuring.meter.get(), &LoudnessMeter::start);
        connect(measuring.meter.get(), &LoudnessMeter::finished, this,
                [this, index](const std::optional<Loudness> &loudness, const FailureReason &failure) {
                    measured(index, loudness, failure);
                });
        // Direct, so that the thread quits from its own side as soon as the meter reports, while
        // measured() runs later in the survey's thread.
        connect(measuring.meter.get(), &LoudnessMeter::finished, measuring.thread.get(), &QThread::quit,
                Qt::DirectConnection);
        ++m_running;
        measuring.thread->start();
    }
    if (m_running == 0 && !m_finished) {
        m_finished = true;
        Q_EMIT finished();
    }
}

void LoudnessSurvey::measured(std::size_t index, const std::optional<Loudness> &loudness, const FailureReason &failure)
{
    Measuring &measuring = m_meters[index];
    // The queued result can arrive before the thread has finished quitting; the meter and thread
    // are deleted only after it has.
    measuring.thread->wait(); // it has quit, or quits now
    measuring.meter.reset();
    measuring.thread.reset();
    --m_running;
    ++m_done;
    m_tracks[index] = loudness;
    m_failures[index] = failure;
    shareAlbumOf(index);
    Q_EMIT progressed();
    startMore();
}

// Once every source of a folder (an album) is measured: the album's loudness
// from all its songs' blocks together, then only the figures are kept.
void LoudnessSurvey::shareAlbumOf(std::size_t index)
{
    // After a stop no album is pooled, and the loudness of the folder's sources stays empty.
    if (m_stopped)
        return;
    const auto album = m_albums.find(FileKey(m_sources[index]).parent_path());
    // A source counts as pending while it has neither a measurement nor a failure. A failed source
    // does not hold its album back; it is only left out of the pooled loudness.
    if (std::any_of(album->second.begin(), album->second.end(), [this](std::size_t song) {
            return !m_tracks[song] && m_failures[song].kind == FailureKind::None;
        }))
        return; // some song is still to measure
    std::vector<const Loudness *> songs;
    for (const std::size_t song : album->second)
        if (m_tracks[song])
            songs.push_back(&*m_tracks[song]);
    // Only the album's figures are kept; the pooled blocks are dropped here.
    const Loudness together = Loudness::together(songs).figuresOnly();
    for (const std::size_t song : album->second)
        if (m_tracks[song]) {
            m_loudness[song] = SourceLoudness{m_tracks[song]->figuresOnly(), together};
            // Each measurement's blocks are freed once its album loudness is known.
            m_tracks[song].reset();
        }
    m_albums.erase(album);
}

} // namespace sorvane
