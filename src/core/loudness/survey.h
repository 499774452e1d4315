#pragma once

#include "failures.h"
#include "loudness/loudness.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane {

class LoudnessMeter;
class OptionSet;

// The sources to measure when those flagged in `toConvert` are converted:
// those, and where an album's loudness counts (all but Track levelling),
// every other source of their folders too.
std::vector<bool> SourcesToMeasure(const LevellingChoice &choice, const std::vector<std::filesystem::path> &sources,
                                   std::vector<bool> toConvert);

// Measures the loudness of a run's sources before any is converted, up to
// `atOnce` at a time, each in a thread of its own, and gives each source its
// own loudness and its album's: the loudness of all the measured sources of
// its folder together. A measurement's blocks are kept only until its album
// is done. Started once; ends with finished(), also after stop().
class LoudnessSurvey : public QObject
{
    Q_OBJECT
public:
    // `options` must outlive the survey; only the sources flagged in `wanted` are measured.
    LoudnessSurvey(const QString &converter, const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                   const std::vector<bool> &wanted, int atOnce, QObject *parent = nullptr);
    ~LoudnessSurvey() override;

    void start();
    // Ends the measurements running and starts no more.
    void stop();

    int done() const { return m_done; }
    int count() const { return m_count; }
    // By source: its loudness once measured, or why it could not be.
    const std::vector<std::optional<SourceLoudness>> &loudness() const { return m_loudness; }
    const std::vector<FailureReason> &failures() const { return m_failures; }

Q_SIGNALS:
    void progressed();
    void finished();

private:
    // A measurement in progress: its meter and the thread the meter works in.
    struct Measuring
    {
        std::unique_ptr<LoudnessMeter> meter;
        std::unique_ptr<QThread> thread;
    };

    void startMore();
    void measured(std::size_t index, const std::optional<Loudness> &loudness, const FailureReason &failure);
    void shareAlbumOf(std::size_t index);

    const QString m_converter;
    const OptionSet &m_options;
    const std::vector<std::filesystem::path> &m_sources;
    const int m_atOnce;
    std::deque<std::size_t> m_waiting;
    std::vector<Measuring> m_meters;                             // by source, while it is measured
    std::map<std::filesystem::path, std::vector<std::size_t>> m_albums; // the sources of each folder not yet shared
    std::vector<std::optional<Loudness>> m_tracks;                 // measured, with their blocks, until their album is done
    std::vector<std::optional<SourceLoudness>> m_loudness;
    std::vector<FailureReason> m_failures;
    int m_running = 0;
    int m_done = 0;
    int m_count = 0;
    bool m_stopped = false;
    bool m_finished = false;
};

} // namespace sorvane
