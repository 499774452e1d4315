#pragma once

#include "loudness/survey.h"
#include "paths/filekeys.h"
#include "run/conversionjob.h"
#include "run/outputcheck.h"
#include "run/outputchecks.h"
#include "run/outputfolders.h"
#include "run/runprogress.h"
#include "run/syncrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorvane {

class OptionSet;

// What the run tells the user, in the user's language.
inline QString EndText()
{
    return QCoreApplication::translate("Messages", "変換処理は終了しました。");
}
inline QString UnsupportedFilesMessage()
{
    return QCoreApplication::translate(
        "Messages", "変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。");
}
inline QString GeneralErrorMessage()
{
    return QCoreApplication::translate("Messages", "原因が特定できないエラーが生じました。処理を中止します。");
}
inline QString StopFailedMessage()
{
    return QCoreApplication::translate("Messages", "変換を中止できませんでした。");
}
inline QString SyncRecordDamagedMessage()
{
    return QCoreApplication::translate(
        "Messages", "ﾌｫﾙﾀﾞ同期の記録 (.sorvane-sync) の一部が読めませんでした。記録から分からない変換済みﾌｧｲﾙには触れず、"
                    "その変換元は新しい名前で変換し直しました。");
}
inline QString BelowTargetText()
{
    return QCoreApplication::translate("Messages",
                                       "目標の音量に届きませんでした (ピークを -1 dBTP 以下に抑えたか、無音です)");
}
inline QString OrphanText()
{
    return QCoreApplication::translate("Messages", "変換元がなくなりました (そのまま残しています)");
}
inline QString RemoveOrphansQuestion(std::size_t count)
{
    return QCoreApplication::translate("Messages",
                                       "ﾌｫﾙﾀﾞ同期: 変換元がなくなった変換済みﾌｧｲﾙが %1 件あります。削除しますか？\n"
                                       "(このﾓｰﾄﾞが作ったﾌｧｲﾙだけが対象です。他のﾌｧｲﾙには触れません)")
        .arg(count);
}

// The most conversions a run keeps going at once.
constexpr int MaxConversionsAtOnce = 64;

// How many conversions a run keeps going at once: one per usable core when
// the multithreaded box is ticked, otherwise one.
int ConversionsAtOnce(const OptionSet &options);

// One conversion in progress, for the progress window.
struct CurrentItem
{
    std::filesystem::path SourcePath;
    std::filesystem::path OutputPath;
    // The file the converter is writing (it becomes OutputPath on success).
    std::filesystem::path PartialPath;
};

struct RunningConversion
{
    int index; // the source's place in the list
    CurrentItem item;
    std::optional<double> fraction; // how far its converter is, when it can tell
};

struct BatchReport
{
    int converted = 0;
    int failed = 0;
    int stopped = 0;
    int skipped = 0; // up to date in the folder-sync mode
    // The folder-sync mode's outputs whose sources are gone from the list
    // (only when every source was taken): kept until the user prunes them.
    std::vector<std::filesystem::path> orphans;
    // Some of its record did not read: what it named is converted again.
    bool syncRecordDamaged = false;
    QList<ConversionResult> failures;
    // The converter could not be found: nothing was converted (see ConverterNotFoundMessage()).
    bool converterMissing = false;
    // Set when the run ended early on an unexpected error.
    QString generalError;
    std::chrono::milliseconds elapsed{0}; // how long the run took
    // Levelled sources that stay below the loudness asked for: their gain was
    // held to keep the true peak under the ceiling, or they are silent.
    std::vector<std::filesystem::path> belowTarget;
};

// The failed sources, one a line, each with its reason: for the details area
// of the end message.
QString EndReportDetails(const BatchReport &report);
// The end of a run in a few words: the end text, or the error that ended it
// early; then how many sources were converted, failed and stopped.
QString EndSummary(const BatchReport &report);
QString EndCounts(const BatchReport &report);

// Converts a list of sources, one converter run each, driven by the
// converters' signals; up to `conversionsAtOnce` run at the same time.
//
// Outputs are resolved in list order. A source whose output name (or the
// new name it could get) or whose own file is in the hands of a running
// conversion waits, and the sources after it with it, until that conversion
// has ended; so every output gets exactly the name, and every source the
// result, that converting one after another would give. In mode 1 a source
// whose output an earlier source was given is refused: a run never
// overwrites its own output. Before the first
// conversion into a folder, the partial files left there by a program that
// was killed are removed. Started once;
// reports through signals and ends with finished().
class BatchRun : public QObject
{
    Q_OBJECT
public:
    // `options` must outlive the run.
    BatchRun(const OptionSet &options, std::vector<std::filesystem::path> sources, int conversionsAtOnce = 1,
             QObject *parent = nullptr);
    ~BatchRun() override;

    // Before start(): converts each source to the output decided for it
    // beforehand (`outputs[i]` for the i-th source, from a plan made
    // elsewhere) instead of resolving one. A decided name is refused where a
    // run would refuse it and never changed; in the modes that write into the
    // chosen folder, each output's own folder is made instead of that folder.
    void useDecidedOutputs(std::vector<std::filesystem::path> outputs);
    // Before start(): outputs converted elsewhere (by a run on many machines),
    // by their sources (paths as bytes, spelled in any way). A source whose
    // output is here at the very name the run gives it, whole and with the
    // source's date (ArrivedWhole()), is taken as converted (and recorded in
    // the folder-sync mode) instead of being converted again; that name is
    // then not taken for it. Any other source is converted here.
    void useOutputsMadeElsewhere(const std::unordered_map<std::string, std::string> &outputBySource);
    // Before start(): the sources' loudness measured beforehand (by a plan),
    // by source, for the volume list's levelling rows: the run measures none
    // itself. A source without one fails with its `failures` entry.
    void useMeasuredLoudness(std::vector<std::optional<SourceLoudness>> loudness, std::vector<FailureReason> failures);
    // Before start(): in the folder-sync mode, its record of the chosen
    // folder, opened (SyncRecord::open) beforehand; the run opens it otherwise.
    void useSyncRecord(SyncRecord record);
    // Returns at once; the work starts from the event loop. Called once.
    void start();
    // The stop button: stops the conversion of the source at `index`; the
    // run goes on. False when that source has no running converter.
    bool requestStop(int index);
    // Stops every running conversion and takes no further source; the run
    // then ends as usual with finished().
    void cancel();

    // Whether the run is measuring its sources' loudness before converting
    // (the volume list's levelling rows), and how far: sources measured, of all.
    bool measuring() const { return m_survey != nullptr; }
    std::pair<int, int> measured() const;
    // The conversions in progress, in list order.
    std::vector<RunningConversion> running() const;
    // How far the whole run is, from 0 to 1, never falling (see RunProgress).
    double fraction() const { return m_progress.fraction(); }
    // What is left at the run's pace so far; unknown at first.
    std::optional<std::chrono::seconds> timeLeft() const;

Q_SIGNALS:
    // The source's output is resolved and its converter is about to start.
    void sourceStarted(int index);
    // The source is done with: converted, failed, refused, stopped or, in the
    // folder-sync mode, skipped as up to date (those first, before the
    // run's progress is weighed, while later sources are still decided).
    void sourceEnded(int index, const sorvane::ConversionResult &result);
    // fraction(), timeLeft() or a running conversion's fraction changed; the
    // fraction is 1 before finished().
    void progressed();
    void finished(const sorvane::BatchReport &report);

private:
    struct RunningJob
    {
        int index;
        std::unique_ptr<ConversionJob> job;
        std::vector<std::filesystem::path> files; // what it reads and writes, as FileKey()s
    };

    void begin();
    void prepareFolders();
    void openSyncRecord();
    void prepareOrder();
    void measureLoudness();
    void loudnessMeasured();
    void levelAndLaunch();
    FailureReason levellingRefusal(int index) const;
    void launchNext();
    bool mayStart(int index) const;
    bool startConversion(int index);
    void take(int index);
    void endUpToDate(int index, const std::filesystem::path &output);
    OutputDecision decideOutput(std::size_t index) const;
    bool takenHere(std::size_t index, const std::filesystem::path &path) const;
    void takeMadeElsewhere(int index, const std::filesystem::path &output);
    bool mustWait(std::size_t index) const;
    void launch(int index, const std::filesystem::path &output, bool replacing);
    void jobEnded(ConversionJob *job, const ConversionResult &result);
    void record(int index, const ConversionResult &result);
    void endOnUnexpectedError();
    void endWhenIdle();

    const OptionSet &m_options;
    const std::vector<std::filesystem::path> m_sources;
    const std::filesystem::path m_sourceRoot; // the deepest folder holding every source
    std::vector<std::filesystem::path> m_decidedOutputs; // empty: resolved one by one
    OutputsMadeElsewhere m_madeElsewhere;
    const int m_conversionsAtOnce;
    QString m_converter;
    std::vector<int> m_order;                    // the sources in the order they start
    std::vector<std::vector<int>> m_dependencies; // with several at once: whom each waits for (see NameDependencies)
    std::vector<char> m_taken;                   // by source: started, refused or skipped
    std::vector<char> m_done;                    // by source: its result is in
    std::size_t m_orderFirst = 0;                // the first place in m_order not taken
    std::size_t m_untaken = 0;                   // sources still to take; none once the run takes no more
    std::vector<RunningJob> m_running; // in list order
    std::set<std::filesystem::path> m_clearedFolders;
    std::set<std::filesystem::path> m_givenOutputs; // in mode 1, each FileKey() given to a source
    BatchReport m_report;
    RunProgress m_progress;
    std::unique_ptr<LoudnessSurvey> m_survey; // while the sources are measured
    std::vector<std::optional<SourceLoudness>> m_loudness; // by source, once measured
    std::vector<FailureReason> m_unmeasured;                // by source: why it could not be measured
    QElapsedTimer m_clock;
    OutputFolders m_outputFolders;
    std::optional<SyncRecord> m_openedRecord; // given by useSyncRecord()
    std::optional<SyncState> m_sync;          // in the folder-sync mode
    bool m_syncBusy = false;                   // another run holds its record
    bool m_endingUpToDate = false;             // while up-to-date sources end, the run does not
    bool m_cancelled = false;                  // not every source was taken
    std::map<int, SyncEntry> m_syncEntries;    // what each running conversion records when done
    bool m_ended = false;
};

// Hands the run's results on in list order, as a printer wants them: each
// once its source and every source before it have ended.
class ResultsInListOrder
{
public:
    // Takes the result of the source at `index` and hands those now due to
    // `due`, in order; a result due at once is not copied.
    void take(int index, const ConversionResult &result, const std::function<void(const ConversionResult &)> &due);

private:
    int m_nextIndex = 0;
    std::map<int, ConversionResult> m_waiting;
};

} // namespace sorvane
