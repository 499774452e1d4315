#include "loudness/survey.h"

#include "loudness/loudnessmeter.h"
#include "paths/filekeys.h"

#include <map>

namespace sorvane {

namespace fs = std::filesystem;

LoudnessSurvey::LoudnessSurvey(const QString &converter, const OptionSet &options, const std::vector<fs::path> &sources,
                               const std::vector<bool> &wanted, int atOnce, QObject *parent)
    : QObject(parent)
    , m_converter(converter)
    , m_options(options)
    , m_sources(sources)
    , m_atOnce(std::max(1, atOnce))
    , m_meters(sources.size())
    , m_threads(sources.size())
    , m_tracks(sources.size())
    , m_loudness(sources.size())
    , m_failures(sources.size())
{
    for (std::size_t index = 0; index < sources.size(); ++index)
        if (wanted[index])
            m_waiting.push_back(index);
    m_count = int(m_waiting.size());
}

// A survey ended early stops its meters and waits for their threads: a
// meter's converter is killed at once.
LoudnessSurvey::~LoudnessSurvey()
{
    for (std::size_t index = 0; index < m_meters.size(); ++index)
        if (m_meters[index]) {
            m_meters[index]->disconnect(this);
            QMetaObject::invokeMethod(m_meters[index], &LoudnessMeter::stop);
            m_threads[index]->wait();
        }
}

void LoudnessSurvey::start()
{
    QMetaObject::invokeMethod(this, &LoudnessSurvey::startMore, Qt::QueuedConnection);
}

void LoudnessSurvey::stop()
{
    m_stopped = true;
    m_waiting.clear();
    for (LoudnessMeter *meter : m_meters)
        if (meter)
            QMetaObject::invokeMethod(meter, &LoudnessMeter::stop);
    startMore();
}

void LoudnessSurvey::startMore()
{
    while (!m_stopped && m_running < m_atOnce && !m_waiting.empty()) {
        const std::size_t index = m_waiting.front();
        m_waiting.pop_front();
        auto *meter = new LoudnessMeter(m_converter, m_options, m_sources[index]);
        auto *thread = new QThread(this);
        meter->moveToThread(thread);
        connect(thread, &QThread::started, meter, &LoudnessMeter::start);
        connect(meter, &LoudnessMeter::finished, this,
                [this, index](const std::optional<Loudness> &loudness, const FailureReason &failure) {
                    measured(index, loudness, failure);
                });
        connect(meter, &LoudnessMeter::finished, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, meter, &QObject::deleteLater);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        m_meters[index] = meter;
        m_threads[index] = thread;
        ++m_running;
        thread->start();
    }
    if (m_running == 0 && !m_finished) {
        m_finished = true;
        if (!m_stopped)
            shareAlbums();
        Q_EMIT finished();
    }
}

void LoudnessSurvey::measured(std::size_t index, const std::optional<Loudness> &loudness, const FailureReason &failure)
{
    m_meters[index] = nullptr; // it goes with its thread
    m_threads[index] = nullptr;
    --m_running;
    ++m_done;
    m_tracks[index] = loudness;
    m_failures[index] = failure;
    Q_EMIT progressed();
    startMore();
}

// Each folder's measured sources are an album: one loudness from all their blocks.
void LoudnessSurvey::shareAlbums()
{
    std::map<fs::path, std::vector<const Loudness *>> albums;
    for (std::size_t index = 0; index < m_sources.size(); ++index)
        if (m_tracks[index])
            albums[FileKey(m_sources[index]).parent_path()].push_back(&*m_tracks[index]);
    std::map<fs::path, Loudness> together;
    for (const auto &[folder, tracks] : albums)
        together.emplace(folder, Loudness::together(tracks));
    for (std::size_t index = 0; index < m_sources.size(); ++index)
        if (m_tracks[index])
            m_loudness[index] = SourceLoudness{*m_tracks[index], together.at(FileKey(m_sources[index]).parent_path())};
}

} // namespace sorvane
