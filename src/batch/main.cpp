// sorvane-batch: the converter's batch run without a window, for scripts and tests.

#include "arguments.h"
#include "converter/capabilities.h"
#include "converter/converter.h"
#include "failure.h"
#include "hosts/hostrun.h"
#include "language/uilanguage.h"
#include "loudness/survey.h"
#include "options/optionset.h"
#include "options/presets.h"
#include "paths/pathtext.h"
#include "printers.h"
#include "run/batchrun.h"
#include "run/outputcheck.h"
#include "run/outputchecks.h"
#include "run/plan.h"
#include "settings/appfiles.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "sources/sourceintake.h"
#include "sources/sourcelist.h"
#include "statusline.h"
#include "system/platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

using namespace sorvane;

namespace {

// 141 for a closed pipe on standard output, as a shell reports a program that SIGPIPE ended.
enum ExitStatus { AllConverted = 0, SomeFailed = 1, UsageError = 2, Interrupted = 130, ReaderGone = 141 };

int Usage(const QString &error)
{
    Print(stderr, ("sorvane-batch: " + error + "\n\n" + BatchUsage()).toUtf8());
    return UsageError;
}

// The options as the window would hold them after its first activation, then
// the preset and the single keys of the command line, in that order.
bool PrepareOptions(const BatchArguments &arguments, const AppFiles &files, OptionSet &options, QString &error)
{
    std::optional<PresetFile> presets;
    try {
        presets.emplace(PathFromQt(files.presetFile));
    } catch (const Failure &failure) {
        if (!arguments.preset.isEmpty()) {
            error = ErrorBoxText(failure.message());
            return false;
        }
    }
    // A settings file that is there but cannot be read (a folder, no access):
    // an error when named on the command line, otherwise the defaults with a word.
    const bool named = !arguments.settingsFile.isEmpty();
    const QString settingsFile = named ? arguments.settingsFile : files.settingsFile;
    if (named && !QFileInfo::exists(settingsFile)) {
        error = QStringLiteral("the settings file %1 does not exist").arg(settingsFile);
        return false;
    }
    const std::optional<IniFile> settings = IniFile::load(settingsFile);
    if (!settings && named) {
        error = QStringLiteral("cannot read the settings file %1").arg(settingsFile);
        return false;
    }
    if (!settings)
        Print(stderr, QStringLiteral("sorvane-batch: cannot read the settings file %1; using the defaults\n")
                          .arg(settingsFile).toUtf8());
    LoadStartingOptions(options, presets ? &*presets : nullptr, settings.value_or(IniFile()), files.applicationFolder);
    if (!arguments.preset.isEmpty() && !ChoosePreset(options, arguments.preset)) {
        error = QStringLiteral("no preset is called \"%1\"").arg(arguments.preset);
        return false;
    }
    for (const auto &[key, value] : arguments.settings) {
        const QString refusal = SettingRefusal(options, key, value);
        if (!refusal.isEmpty()) {
            error = QStringLiteral("--set %1=%2: %3").arg(key, QFile::decodeName(value), refusal);
            return false;
        }
        ApplySetting(options, key, value, files.applicationFolder);
    }
    return true;
}

struct Sources
{
    std::vector<std::filesystem::path> paths; // sorted as the window sorts them
    bool incomplete = false;                  // a path named on the command line gave no file
};

// Why a path gave no file. Only a --files-from list can hold a path with a
// NUL byte: a list made NUL-ended (find -print0) and read by lines.
QByteArray NoFileMessage(const std::filesystem::path &path)
{
    if (HoldsNul(path))
        return "sorvane-batch: a --files-from entry holds a NUL byte: " + PathBytes(path).replace('\0', "\\0")
            + "; NUL-ended lists need --null\n";
    return "sorvane-batch: no file to convert at " + PathBytes(path) + '\n';
}

// Each path as a drop takes it, in one sorted list. A path that gives no
// file, and a folder that could not be searched, are named on standard
// error; the first also makes the exit status 1, so a script's typo does not
// pass unnoticed.
Sources TakeSources(std::vector<std::filesystem::path> paths)
{
    Sources sources;
    TakenPaths taken = TakeSourcePaths(std::move(paths));
    for (const PathReport &report : taken.reports) {
        for (const UnreadableFolder &folder : report.unreadable)
            Print(stderr, "sorvane-batch: cannot search " + PathBytes(folder.folder) + ": "
                              + QByteArray::fromStdString(folder.error.message()) + '\n');
        if (!report.gaveFiles)
            Print(stderr, NoFileMessage(report.path));
        sources.incomplete = sources.incomplete || !report.gaveFiles;
    }
    sources.paths = SourceList::Sorted(std::move(taken.files));
    return sources;
}

// The folder-sync record lies in the chosen folder alone: it is read (for a
// run, opened and held) while the sources are taken and sorted.
std::future<std::optional<SyncRecord>> SyncRecordAhead(const OptionSet &options, bool held)
{
    std::error_code error;
    if (options.destinationMode() != DestinationMode::InStep || options.C1_03.empty()
        || !std::filesystem::is_directory(options.C1_03, error))
        return {}; // the work says what is wrong with the folder, or makes it
    if (!held && LevellingOf(options).kind != Levelling::None)
        return {}; // a plan measures the sources first, which may take long: its record is read after
    return std::async(std::launch::async | std::launch::deferred, [destination = options.C1_03, held] {
        return held ? SyncRecord::open(destination) : std::optional<SyncRecord>(SyncRecord::read(destination));
    });
}

// The record read ahead; nothing where none was, or where it could not be
// had (not there yet, held by another run): the work then reads it itself.
std::optional<SyncRecord> TakeRecordAhead(std::future<std::optional<SyncRecord>> &record)
{
    try {
        return record.valid() ? record.get() : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The whole of a file, or of standard input for "-", as bytes.
std::optional<QByteArray> ReadAll(const std::filesystem::path &file, QString &error)
{
    const bool standardInput = file == "-";
    std::FILE *stream = standardInput ? stdin : std::fopen(PathBytes(file).constData(), "rb");
    QByteArray bytes;
    if (stream) {
        char buffer[1 << 16];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
            bytes.append(buffer, qsizetype(read));
    }
    const int code = !stream || std::ferror(stream) ? (errno ? errno : EIO) : 0;
    if (stream && !standardInput)
        std::fclose(stream);
    if (code == 0)
        return bytes;
    error = QStringLiteral("cannot read %1: %2")
                .arg(DisplayPath(file), QString::fromLocal8Bit(std::generic_category().message(code)));
    return std::nullopt;
}

// The paths named on the command line, then those of each --files-from list.
std::optional<std::vector<std::filesystem::path>> NamedPaths(const BatchArguments &arguments, QString &error)
{
    std::vector<std::filesystem::path> paths = arguments.paths;
    for (const std::filesystem::path &list : arguments.filesFrom) {
        const std::optional<QByteArray> bytes = ReadAll(list, error);
        if (!bytes)
            return std::nullopt;
        std::vector<std::filesystem::path> listed = PathsFromList(*bytes, arguments.null ? '\0' : '\n');
        paths.insert(paths.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    }
    return paths;
}

// The sources' loudness for the volume list's levelling rows, measured
// before a plan, a dry run or a run on hosts so that every line and job
// carries its source's gain; by source, with why one could not be measured.
struct Measurements
{
    std::vector<std::optional<SourceLoudness>> loudness;
    std::vector<FailureReason> failures;

    // The decision, refused when the source cannot convert with the levelling row.
    OutputDecision refusing(const OptionSet &options, std::size_t index, OutputDecision decision) const
    {
        if (decision.refusal.isEmpty() && !decision.upToDate) {
            const FailureReason reason = LevellingRefusal(options, loudness[index], failures[index]);
            decision.refusalKind = reason.kind;
            decision.refusal = reason.text;
        }
        return decision;
    }
};

// A request to end that came after the measuring, while nothing listened.
bool TerminationRequested = false;

// Measures the sources a run would convert (with their albums), several at
// once; nothing when a signal came. An up-to-date source costs no decoding.
std::optional<Measurements> MeasureLoudness(const OptionSet &options, const std::vector<std::filesystem::path> &sources,
                                            int atOnce)
{
    std::vector<bool> toConvert;
    PlanBatch(options, sources, [&](const std::filesystem::path &, const OutputDecision &decision) {
        toConvert.push_back(decision.refusal.isEmpty() && !decision.upToDate);
        return true;
    });
    toConvert.resize(sources.size());
    LoudnessSurvey survey(FindConverter(), options, sources,
                          SourcesToMeasure(LevellingOf(options), sources, std::move(toConvert)), atOnce);
    bool interrupted = false;
    OnTerminationRequest([&] {
        interrupted = true;
        survey.stop();
    });
    QObject::connect(&survey, &LoudnessSurvey::finished, [] { QCoreApplication::exit(); });
    survey.start();
    QCoreApplication::exec();
    // From now on a request to end is held until the work that follows is done.
    OnTerminationRequest([] { TerminationRequested = true; });
    if (interrupted)
        return std::nullopt;
    return Measurements{survey.loudness(), survey.failures()};
}

// The dry run and the plan end at the first write to standard output that fails.
int DryRun(const OptionSet &options, const std::vector<std::filesystem::path> &sources, const RecordPrinter &printer,
           const StandardOutput &output, bool shell, const Measurements *measured)
{
    int status = AllConverted;
    std::size_t index = 0;
    const LevellingChoice levelling = LevellingOf(options);
    PlanBatch(options, sources, [&](const std::filesystem::path &source, const OutputDecision &given) {
        const OutputDecision decision = measured ? measured->refusing(options, index, given) : given;
        std::optional<double> gain;
        if (measured && measured->loudness[index])
            if (const std::optional<LevellingGain> levelled = LevelledGain(levelling, *measured->loudness[index]))
                gain = levelled->decibels;
        ++index;
        if (!printer.dryRun(options, source, decision, shell, gain))
            status = SomeFailed;
        return output.error() == 0;
    });
    return status;
}

int Plan(const OptionSet &options, const std::vector<std::filesystem::path> &sources, const RecordPrinter &printer,
         const StandardOutput &output, const Measurements *measured, std::optional<SyncRecord> record)
{
    int planned = 0;
    int refused = 0;
    int upToDate = 0;
    std::size_t index = 0;
    const auto each = [&](const std::filesystem::path &source, const OutputDecision &given) {
        std::optional<OutputDecision> levelled; // the decision is not copied where nothing was measured
        if (measured)
            levelled = measured->refusing(options, index, given);
        const OutputDecision &decision = levelled ? *levelled : given;
        const QByteArray figures
            = measured && measured->loudness[index] ? LoudnessFigures(*measured->loudness[index]) : QByteArray();
        ++index;
        printer.plan(source, decision, figures);
        ++(decision.upToDate ? upToDate : decision.refusal.isEmpty() ? planned : refused);
        return output.error() == 0;
    };
    for (const std::filesystem::path &orphan : PlanBatch(options, sources, each, nullptr, std::move(record)))
        printer.orphan("ORPHAN", orphan);
    printer.summary(QByteArray::number(planned) + " planned, " + QByteArray::number(refused) + " refused"
                    + (upToDate > 0 ? ", " + QByteArray::number(upToDate) + " up to date" : QByteArray()));
    return refused > 0 ? SomeFailed : AllConverted;
}

// Follows format rows with `follow` and waits in the event loop for the
// trials that starts; false when a signal asked the program to end meanwhile.
// The request is heard from before the first trial starts.
bool AwaitVerdicts(FormatCapabilities &formats, const std::function<void()> &follow)
{
    const auto interrupted = std::make_shared<bool>(false);
    OnTerminationRequest([interrupted] {
        *interrupted = true;
        QCoreApplication::exit();
    });
    follow();
    if (!formats.pending())
        return true;
    QObject::connect(&formats, &FormatCapabilities::allDecided, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    return !*interrupted;
}

// One line a row of the format list: whether the converter writes it with the options, and why not.
int PrintFormats(const OptionSet &options, StandardOutput &output)
{
    const QString converter = FindConverter();
    if (converter.isEmpty()) {
        Print(stderr, ConverterNotFoundMessage().toUtf8() + '\n');
        return SomeFailed;
    }
    FormatCapabilities formats(converter, FormatCacheFile());
    if (!AwaitVerdicts(formats, [&] { formats.follow(options); }))
        return Interrupted;
    for (int row = 0; row < options.C3_01.rowCount(); ++row) {
        const FormatVerdict verdict = formats.verdict(row);
        const bool writes = verdict.state == FormatState::Available;
        const QString reason = writes ? QString() : QString(verdict.reason).replace(u'\t', u' ');
        output.write(QStringList{QString::number(row), options.C3_01.columnText(row, 0), options.C3_01.columnText(row, 1),
                                 writes ? "yes" : "no", reason}.join(u'\t').toUtf8() + '\n');
    }
    return AllConverted;
}

// Before a run: the converter is tried on the chosen format unless a trial
// with these options already answered. False, with the reason on standard
// error, when it does not write that format; nullopt when a signal came first.
std::optional<bool> ChosenFormatWritable(const OptionSet &options)
{
    FormatCapabilities formats(FindConverter(), FormatCacheFile());
    const int row = EffectiveRow(options.C3_01);
    if (!AwaitVerdicts(formats, [&] { formats.follow(options, row); }))
        return std::nullopt;
    const FormatVerdict verdict = formats.verdict(row);
    if (RunOnFormatOf(verdict) != RunOnFormat::Refused)
        return true;
    const QString refusal = BlamesSettings(verdict.kind)
        ? QStringLiteral("sorvane-batch: format row %1 (%2 %3) cannot be used with these settings: %4\n")
        : QStringLiteral("sorvane-batch: the converter does not write format row %1 (%2 %3): %4\n");
    Print(stderr, refusal.arg(row)
                      .arg(options.C3_01.shownColumnText(row, 0), options.C3_01.shownColumnText(row, 1), verdict.reason)
                      .toUtf8());
    return false;
}

// How a run goes beyond converting the list.
struct RunChoices
{
    int conversionsAtOnce = 1;
    std::optional<std::filesystem::path> output; // the one source to exactly that file
    std::unordered_map<std::string, std::string> madeElsewhere; // --results: outputs by source
    std::optional<SyncRecord> syncRecord; // opened beforehand
    bool prune = false;
    const Measurements *measured = nullptr; // the sources' loudness, measured beforehand
};

// Converts the sources. A write to standard output that fails stops the run
// as a signal does.
int Convert(const OptionSet &options, std::vector<std::filesystem::path> sources, RunChoices choices,
            const RecordPrinter &printer, StandardOutput &standardOutput, StatusLine::Mode statusMode)
{
    const int count = int(sources.size());
    BatchRun run(options, std::move(sources), choices.conversionsAtOnce);
    StatusLine statusLine(run, count, statusMode);
    if (choices.output)
        run.useDecidedOutputs({*choices.output});
    run.useOutputsMadeElsewhere(choices.madeElsewhere);
    if (choices.syncRecord)
        run.useSyncRecord(std::move(*choices.syncRecord));
    if (choices.measured)
        run.useMeasuredLoudness(choices.measured->loudness, choices.measured->failures);
    bool interrupted = false;
    OnTerminationRequest([&] {
        interrupted = true;
        run.cancel();
    });
    standardOutput.onFailure([&] { run.cancel(); });
    ResultsInListOrder inOrder;
    bool flushDue = false;
    QObject::connect(&run, &BatchRun::sourceEnded, [&](int index, const ConversionResult &result) {
        // A conversion's record goes out at once; those of sources passed over
        // as up to date, many at a time, once the run waits.
        inOrder.take(index, result, [&](const ConversionResult &due) {
            statusLine.aside([&] {
                printer.result(due);
                if (due.outcome != ConversionOutcome::Skipped)
                    standardOutput.flush();
            });
        });
        if (result.outcome == ConversionOutcome::Skipped && !std::exchange(flushDue, true))
            QTimer::singleShot(0, &run, [&] {
                flushDue = false;
                statusLine.aside([&] { standardOutput.flush(); });
            });
    });
    int status = AllConverted;
    QObject::connect(&run, &BatchRun::finished, [&](const BatchReport &report) {
        statusLine.end();
        if (report.converterMissing)
            Print(stderr, ConverterNotFoundMessage().toUtf8() + '\n');
        if (!report.generalError.isEmpty())
            Print(stderr, report.generalError.toUtf8() + '\n');
        if (report.syncRecordDamaged)
            Print(stderr, QStringLiteral("sorvane-batch: part of the folder-sync record in %1 did not read; the outputs "
                                         "it no longer names were left alone and their sources converted again\n")
                              .arg(DisplayPath(options.C1_03)).toUtf8());
        for (const std::filesystem::path &source : report.belowTarget)
            Print(stderr, QStringLiteral("sorvane-batch: %1 stays below the loudness asked for: its gain was held to keep "
                                         "its true peak at -1 dBTP, or it is silent\n")
                              .arg(DisplayPath(source)).toUtf8());
        const std::vector<std::filesystem::path> removed
            = choices.prune ? PruneSyncOrphans(options.C1_03, report.orphans) : std::vector<std::filesystem::path>();
        for (const std::filesystem::path &orphan : choices.prune ? removed : report.orphans)
            printer.orphan(choices.prune ? "REMOVED" : "ORPHAN", orphan);
        printer.summary(QByteArray::number(report.converted) + " converted, "
                        + QByteArray::number(report.failed + report.stopped) + " failed"
                        + (report.skipped > 0 ? ", " + QByteArray::number(report.skipped) + " up to date" : QByteArray()));
        const bool anyFailed = report.failed + report.stopped > 0 || report.converterMissing
            || !report.generalError.isEmpty();
        status = interrupted ? Interrupted : anyFailed ? SomeFailed : AllConverted;
        QCoreApplication::exit();
    });
    run.start();
    QCoreApplication::exec();
    standardOutput.onFailure({}); // the run ends with this function
    return status;
}

// The hosts of --hosts and --hosts-from, or why they cannot be used.
std::optional<QStringList> TakeHosts(const BatchArguments &arguments, QString &error)
{
    QStringList hosts = arguments.hosts;
    if (arguments.hostsFrom) {
        const std::optional<QByteArray> lines = ReadAll(*arguments.hostsFrom, error);
        if (!lines)
            return std::nullopt;
        hosts.append(HostsFromLines(*lines));
        if (hosts.isEmpty()) {
            error = QStringLiteral("%1 names no host").arg(DisplayPath(*arguments.hostsFrom));
            return std::nullopt;
        }
    }
    for (const QString &host : std::as_const(hosts)) {
        error = HostRefusal(host);
        if (!error.isEmpty())
            return std::nullopt;
    }
    return hosts;
}

// Converts the planned sources on the hosts, but those whose outputs an
// earlier run of the same sources and options brought back (kept in
// `recordsFile`); all that came back, with each host's problems said on
// standard error. Nothing when a signal came.
std::optional<std::unordered_map<std::string, std::string>> ConvertOnHosts(const OptionSet &options,
                                                                           const std::vector<std::filesystem::path> &sources,
                                                                           const QStringList &hosts,
                                                                           const QString &recordsFile,
                                                                           const Measurements *measured)
{
    QFile earlier(recordsFile);
    std::unordered_map<std::string, std::string> made
        = earlier.open(QIODevice::ReadOnly) ? OutputsInRecords(earlier.readAll(), true) : decltype(made)();
    const OutputsMadeElsewhere alreadyMade(made);
    std::vector<HostJob> jobs;
    std::size_t index = 0;
    PlanBatch(
        options, sources,
        [&](const std::filesystem::path &source, const OutputDecision &given) {
            const OutputDecision decision = measured ? measured->refusing(options, index, given) : given;
            if (decision.refusal.isEmpty() && !decision.upToDate && !alreadyMade.owns(source, decision.output))
                jobs.push_back({source, decision.output,
                                measured ? LoudnessFigures(*measured->loudness[index]) : QByteArray()});
            ++index;
            return true;
        },
        &alreadyMade);
    HostRun hostRun(hosts, std::move(jobs), options, recordsFile);
    bool interrupted = false;
    OnTerminationRequest([&] {
        interrupted = true;
        hostRun.cancel();
    });
    HostRunReport report;
    QObject::connect(&hostRun, &HostRun::finished, [&](const HostRunReport &ended) {
        report = ended;
        QCoreApplication::exit();
    });
    hostRun.start();
    QCoreApplication::exec();
    for (const HostProblem &problem : report.problems)
        Print(stderr, QStringLiteral("sorvane-batch: host %1: %2\n").arg(problem.host, problem.reason).toUtf8());
    if (interrupted)
        return std::nullopt;
    made.merge(report.madeElsewhere);
    return made;
}

// Everything after the command line is read; the records go to `output`.
int Work(const BatchArguments &arguments, StandardOutput &output)
{
    if (arguments.help) {
        output.write(BatchUsage().toUtf8());
        return AllConverted;
    }
    if (arguments.version) {
        output.write("sorvane-batch " SORVANE_VERSION "\n");
        return AllConverted;
    }
    if (!arguments.error.isEmpty())
        return Usage(arguments.error);

    OptionSet options;
    QString error;
    const bool writes = !arguments.dryRun && !arguments.plan;
    const AppFiles files = LocateAppFiles(writes ? UserFolder::Prepare : UserFolder::LeaveAlone);
    if (!PrepareOptions(arguments, files, options, error))
        return Usage(error);
    if (arguments.formats)
        return PrintFormats(options, output);
    if (const OptionList *unchosen = ListToChooseBeforeRun(options))
        return Usage(QStringLiteral("no output format chosen: give one with --set %1=N (see --formats) or --preset NAME")
                         .arg(unchosen->name()));
    std::optional<std::vector<std::filesystem::path>> named = NamedPaths(arguments, error);
    if (!named)
        return Usage(error);

    const std::optional<QStringList> hosts = TakeHosts(arguments, error);
    if (!hosts)
        return Usage(error);
    // Only where this machine plans or converts every source itself.
    std::future<std::optional<SyncRecord>> recordAhead
        = arguments.plan || (writes && !arguments.output && hosts->isEmpty()) ? SyncRecordAhead(options, writes)
                                                                                : std::future<std::optional<SyncRecord>>();
    Sources sources = TakeSources(std::move(*named));
    if (arguments.output && sources.paths.size() > 1)
        return Usage(QStringLiteral("--output needs exactly one source; the paths gave %1").arg(sources.paths.size()));
    if (arguments.output && sources.paths.empty())
        return SomeFailed;
    const RecordPrinter printer(arguments.json ? RecordFormat::Json
                                : arguments.null ? RecordFormat::Null
                                                 : RecordFormat::Lines,
                                output);
    RunChoices choices{.conversionsAtOnce = !arguments.jobs ? ConversionsAtOnce(options)
                           : *arguments.jobs == 0 ? std::min(UsableProcessorCores(), MaxConversionsAtOnce)
                                                  : *arguments.jobs,
                       .output = arguments.output,
                       .madeElsewhere = {},
                       .syncRecord = {},
                       .prune = arguments.prune};
    if (arguments.results) {
        const std::optional<QByteArray> records = ReadAll(*arguments.results, error);
        if (!records)
            return Usage(error);
        choices.madeElsewhere = OutputsInRecords(*records, arguments.null);
    }
    if (writes) {
        const std::optional<bool> writable = ChosenFormatWritable(options);
        if (!writable)
            return Interrupted;
        if (!*writable)
            return SomeFailed;
    }
    std::optional<Measurements> measured;
    if (LevellingOf(options).kind != Levelling::None && arguments.output) {
        const std::optional<SourceLoudness> figures
            = arguments.loudness ? LoudnessFromFigures(*arguments.loudness) : std::nullopt;
        if (!figures)
            return Usage(arguments.loudness ? QStringLiteral("--loudness needs the fourth field of a PLAN record, got \"%1\"")
                                                  .arg(QString::fromLocal8Bit(*arguments.loudness))
                                            : QStringLiteral("--output with a levelling row of the volume list (C3_05 8 to "
                                                             "12) needs --loudness: the fourth field of the source's PLAN "
                                                             "record, from a plan made with the same options"));
        measured = Measurements{{*figures}, {FailureReason{}}};
    } else if (LevellingOf(options).kind != Levelling::None
               && (arguments.plan || arguments.dryRun || !hosts->isEmpty())) {
        // A copy takes no gain: nothing is measured, and every source is refused.
        measured = CopiesWithLevelling(options)
            ? Measurements{std::vector<std::optional<SourceLoudness>>(sources.paths.size()),
                           std::vector<FailureReason>(sources.paths.size())}
            : MeasureLoudness(options, sources.paths, choices.conversionsAtOnce);
        if (!measured)
            return Interrupted;
    }
    choices.measured = measured ? &*measured : nullptr;
    const QString hostRecords = writes && !hosts->isEmpty() ? HostRecordsFile(options, sources.paths) : QString();
    if (!hostRecords.isEmpty()) {
        std::optional<std::unordered_map<std::string, std::string>> made
            = ConvertOnHosts(options, sources.paths, *hosts, hostRecords, choices.measured);
        if (!made)
            return Interrupted;
        choices.madeElsewhere.merge(*made);
    }
    if (writes)
        choices.syncRecord = TakeRecordAhead(recordAhead);
    const int status = arguments.plan   ? Plan(options, sources.paths, printer, output, choices.measured,
                                               TakeRecordAhead(recordAhead))
        : arguments.dryRun              ? DryRun(options, sources.paths, printer, output, arguments.shell, choices.measured)
                                        : Convert(options, std::move(sources.paths), std::move(choices), printer, output,
                                                  StatusLine::ModeFor(stderr, arguments.progress));
    if (measured && (arguments.plan || arguments.dryRun)) {
        QCoreApplication::processEvents(); // a request held while the plan went on
        if (TerminationRequested)
            return Interrupted;
    }
    if (!hostRecords.isEmpty() && status != Interrupted)
        QFile::remove(hostRecords); // the run has ended: what came back is where it belongs
    return status == AllConverted && sources.incomplete ? SomeFailed : status;
}

// The work's status, unless standard output failed on the way or fails to
// take what is left: then that is said once and decides the status.
int Finish(StandardOutput &output, int status)
{
    if (output.flush())
        return status;
    Print(stderr, "sorvane-batch: cannot write to standard output: "
                      + QString::fromLocal8Bit(std::generic_category().message(output.error())).toUtf8() + '\n');
    return output.error() == EPIPE ? ReaderGone : SomeFailed;
}

} // namespace

int main(int argc, char **argv)
{
    OpenMissingStandardStreams();
    IgnoreBrokenPipes();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvane-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    InstallProgramTranslations(app, QLocale::system().uiLanguages());

    StandardOutput output;
    return Finish(output, Work(ParseBatchArguments(argc, argv), output));
}
