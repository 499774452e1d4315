#pragma once

#include "converter/converter.h"
#include "converter/converterprocess.h"
#include "options/optionset.h"
#include "system/platform.h"

#include <QHash>
#include <QObject>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace sorvane {

// What the converter makes of one row of the format list with the other options as chosen.
enum class FormatState {
    Pending,     // not known yet
    Available,   // a trial conversion wrote it
    Unavailable, // the converter refused it; the reason says why in its words
    Unknown,     // no answer: no converter, or one that could not start, crashed or hung
};

struct FormatVerdict
{
    FormatState state = FormatState::Pending;
    QString reason;
    // Of a refusal: the cause the converter's words show, or ConverterSaid.
    FailureKind kind = FailureKind::ConverterSaid;
};

// Where the verdicts are kept between runs: formats.json in
// $XDG_CACHE_HOME/sorvane-request (~/.cache/sorvane-request by default).
QString FormatCacheFile();

// Our own words when a trial gives no answer.
inline QString ConverterHungReason()
{
    return QCoreApplication::translate("Messages", "変換プログラムが応答しませんでした");
}
inline QString TrialFolderReason()
{
    return QCoreApplication::translate("Messages", "試験変換用の一時フォルダを作れませんでした");
}

// What a format row's verdict means for a run on it, in the window and in
// sorvane-batch alike: it waits while the row's trial runs, and never starts
// on a row the converter does not write; an unknown answer (no converter, a
// trial that hung) does not hold it back.
enum class RunOnFormat { Go, Wait, Refused };
RunOnFormat RunOnFormatOf(const FormatVerdict &verdict);

// Whether a refusal is of the other settings (bit rate, rate, channels,
// volume) with this format rather than of the format itself.
bool BlamesSettings(FailureKind kind);
// The hint of an unavailable row, and the message of a Go pressed on one; the
// message blames the other settings when they are what the converter refused.
QString UnavailableFormatHint(const QString &reason);
QString UnavailableFormatMessage(const OptionList &formats, int row, const FormatVerdict &verdict);

// Finds out by trial conversions which rows of the format list (C3_01) the
// installed converter can write with the options as chosen.
//
// A trial converts a short tone the component writes itself, with the argument
// list the real conversion would have apart from its two paths. A row whose
// result depends on the source (format, sample rate or channels kept as the
// source has them) is tried with a few typical sources and is unavailable only
// when every one fails. Trials are child processes driven by their signals, a
// few at once; their files live in a private temporary folder that goes with
// the component. Verdicts are kept in a cache file under the converter's path,
// size and modification time and each trial's argument list, so a trial once
// made is not made again while the converter stays the same.
class FormatCapabilities : public QObject
{
    Q_OBJECT
public:
    // A trial that runs longer is stopped and its row counts as Unknown.
    static constexpr std::chrono::milliseconds TrialTimeLimit{15000};
    // The most verdicts the cache file keeps; the oldest go first.
    static constexpr int CachedVerdictLimit = 4000;

    // `converter` is the converter's full path, empty when there is none (then
    // every verdict is Unknown).
    FormatCapabilities(QString converter, QString cacheFile, int trialsAtOnce = DefaultTrialsAtOnce(),
                       QObject *parent = nullptr);
    ~FormatCapabilities() override;

    static int DefaultTrialsAtOnce();

    // Takes the options (copied): every row, or just `row`, gets its verdict
    // for them, at once from the cache or later from trials. A row whose
    // trial no longer fits the options is tried again.
    void follow(const OptionSet &options);
    void follow(const OptionSet &options, int row);
    // Trials of `row` go before the others.
    void hurry(int row);

    FormatVerdict verdict(int row) const;
    // Whether a followed row still waits for its verdict.
    bool pending() const;
    // Trial conversions started so far.
    int trialsStarted() const { return m_trialsStarted; }

Q_SIGNALS:
    // The row's verdict changed.
    void verdictChanged(int row);
    // The last pending verdict arrived from a trial.
    void allDecided();

private:
    struct Row
    {
        QString key; // the trial's argument list: what the verdict depends on besides the converter
        FormatVerdict verdict;
        int nextShape = 0;
        FormatVerdict firstRefusal; // the refusal the first source shape gave
    };
    struct Trial;

    void followRow(int row);
    QString trialKey(int row);
    bool keepsSourceShape(int row) const;
    void decide(int row, FormatVerdict verdict);
    void launchTrials();
    void startTrial(int row);
    void trialEnded(Trial *trial, const ConverterEnd &end);
    FormatVerdict verdictOf(const Trial &trial, const ConverterEnd &end);
    void remember(const QString &key, const FormatVerdict &verdict);
    void dropTrial(int row);
    void forgetStopping(ConverterProcess *process);
    std::filesystem::path sourceFile(int shape);
    QString converterIdentity() const;
    void useConverterIdentity();
    void loadCache();
    void saveCache();

    const QString m_converter;
    const QString m_cacheFile;
    const int m_trialsAtOnce;
    OptionSet m_options;
    std::vector<Row> m_rows;
    std::deque<int> m_queue;
    std::vector<std::unique_ptr<Trial>> m_running;
    std::vector<std::unique_ptr<ConverterProcess>> m_stopping; // trials no longer wanted, until they have ended
    int m_hurried = -1;
    int m_trialsStarted = 0;
    QString m_identity;
    QHash<QString, FormatVerdict> m_cache;
    QStringList m_cacheOrder; // the cache's keys, oldest first
    bool m_cacheChanged = false;
    std::unique_ptr<QTemporaryDir> m_folder;
    PathLock m_folderLock; // tells other copies of the program that the folder is in use
};

} // namespace sorvane
