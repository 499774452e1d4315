// Several conversions at once: the same names, dates and failures as one
// after another, faults that stay with their own source, and stops that
// reach exactly the conversions they are meant for.
#include "batchsupport.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/batchrun.h"
#include "run/outputnames.h"
#include "testsupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

using namespace sorvane;
using namespace std::chrono_literals;
using batchsupport::Entries;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

const std::string Prefix(NewNamePrefix);

fs::file_time_type Day(int day)
{
    return batchsupport::FileTime(std::chrono::sys_days{std::chrono::March / day / 2021}, 9h + 7s + 1ms * day);
}

// A folder of sources and what lies there before the run.
struct NameCase
{
    const char *title;
    int mode;
    std::vector<std::string> sources; // below the folder; "x/" parts are made
    std::vector<std::string> before;  // files there before the run
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.title;
}

// What a run left: each output file with the date of the source it came
// from (or "-" for a file that was there before), and the failed sources.
struct RunOutcome
{
    std::map<std::string, std::string> outputs;
    std::map<std::string, QString> failures;
    bool operator==(const RunOutcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const RunOutcome &outcome)
{
    for (const auto &[output, source] : outcome.outputs)
        out << output << " <- " << source << "; ";
    for (const auto &[source, reason] : outcome.failures)
        out << source << " failed: " << reason.toStdString() << "; ";
    return out;
}

RunOutcome Convert(const NameCase &c, int conversionsAtOnce)
{
    Folder dir;
    std::map<fs::file_time_type, std::string> sourceByDate;
    std::vector<fs::path> sources;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const fs::path source = dir / c.sources[i];
        fs::create_directories(source.parent_path());
        if (source.extension() == ".bad" || source.extension() == ".mp3") // a source the converter cannot read
            testsupport::WriteBytes(source, "no sound in here");
        else // later sources are longer: several at once, they start first
            testsupport::MakeTone(source, 0.3 + 0.2 * double(i));
        fs::last_write_time(source, Day(int(i) + 1));
        sourceByDate[Day(int(i) + 1)] = c.sources[i];
        sources.push_back(source);
    }
    for (const std::string &name : c.before) {
        fs::create_directories((dir / name).parent_path());
        testsupport::WriteBytes(dir / name, "there before");
    }
    OptionSet options;
    options.C1_02.setItemIndex(c.mode);
    options.C3_01.setItemIndex(Mp3Row);
    options.C1_03 = dir / "out";

    BatchRun run(options, sources, conversionsAtOnce);
    const BatchReport report = RunToEnd(run);

    RunOutcome outcome;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(entry.path(), dir.path()).string();
        if (!entry.is_regular_file() || std::find(c.sources.begin(), c.sources.end(), name) != c.sources.end())
            continue;
        const auto from = sourceByDate.find(entry.last_write_time());
        outcome.outputs[name] = from == sourceByDate.end() ? "-" : from->second;
    }
    for (const ConversionResult &failure : report.failures)
        outcome.failures[fs::relative(failure.source, dir.path()).string()]
            = QString(failure.reason).replace(QtPath(dir.path()), QStringLiteral("DIR"));
    return outcome;
}

class SameNamesAsOneAfterAnother : public testing::TestWithParam<NameCase> {};

TEST_P(SameNamesAsOneAfterAnother, AtTwoAndThreeAtOnce)
{
    const RunOutcome serial = Convert(GetParam(), 1);
    EXPECT_FALSE(serial.outputs.empty());
    for (const int atOnce : {2, 3})
        EXPECT_EQ(Convert(GetParam(), atOnce), serial) << atOnce << " at once";
}

INSTANTIATE_TEST_SUITE_P(Cases, SameNamesAsOneAfterAnother, testing::Values(
    // a.bad fails first, so a.ogg still gets a.mp3; the third a gets the prefix,
    // the fourth is refused; c's prefixed name is taken before the run.
    NameCase{"same stems beside their sources", 0,
             {"a.bad", "a.ogg", "a.wav", "a.wma", "b.wav", "c.wav"}, {"c.mp3", Prefix + "c.mp3"}},
    // The later source's conversion is the one left at the shared name.
    // A source at another's output name: that name is taken, never written over.
    NameCase{"a source at an output's name", 0, {"c.mp3", "c.wav", "d.wav"}, {}},
    NameCase{"overwriting", 1, {"a.flac", "a.ogg", "a.wav", "b.wav"}, {"b.mp3"}},
    NameCase{"one folder for sources of many", 2,
             {"x/a.wav", "x/b.wav", "y/a.wav", "y/b.bad", "y/b.wav", "z/a.wav"}, {}},
    NameCase{"the folders kept", 3, {"x/a.wav", "x/b.wav", "y/a.wav", "y/z/b.wav"}, {"out/y/a.mp3"}},
    NameCase{"the folder kept in step", 4, {"x/a.flac", "x/a.wav", "y/b.wav"}, {"out/y/b.mp3"}}),
    [](const testing::TestParamInfo<NameCase> &info) {
        return "case" + std::to_string(info.index) + "mode" + std::to_string(info.param.mode);
    });

// Eleven short sources and a long one last: several at once, the long one
// starts first and the others share the second converter; one at a time,
// the list's order holds. Either way the results come for every source.
TEST(ParallelRun, TheLongestSourceStartsFirst)
{
    Folder dir;
    std::vector<fs::path> sources;
    for (int i = 0; i < 12; ++i) {
        sources.push_back(dir / QString::asprintf("%02d.wav", i).toStdString());
        testsupport::MakeTone(sources.back(), i == 11 ? 6.0 : 0.3);
    }
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    for (const auto &[atOnce, first] : {std::pair{2, 11}, {1, 0}}) {
        for (const fs::path &source : sources)
            fs::remove(fs::path(source).replace_extension(".mp3"));
        BatchRun run(options, sources, atOnce);
        std::vector<int> started;
        QObject::connect(&run, &BatchRun::sourceStarted, [&](int index) { started.push_back(index); });
        const BatchReport report = RunToEnd(run);
        EXPECT_EQ(report.converted, 12) << atOnce << " at once";
        ASSERT_EQ(started.size(), 12u);
        EXPECT_EQ(started.front(), first) << atOnce << " at once";
        EXPECT_TRUE(std::is_sorted(started.begin() + (atOnce > 1 ? 1 : 0), started.end())) << "then in list order";
    }
}

// A fake converter for the stop tests: writes part of its output, marks
// that it runs ("<source>.running"), then waits for `folder`/release.
void InstallHeldConverter(const fs::path &folder)
{
    testsupport::InstallFakeConverter(testsupport::Fake::Hold, {{"FAKE_PARTIAL", "partial"},
                                                                {"FAKE_MARKER_SUFFIX", ".running"},
                                                                {"FAKE_RELEASE", (folder / "release").native()}});
}

// The stop button reaches the conversion the window follows and no other.
TEST(ParallelRun, StopOfOneConversionLeavesTheOthersRunning)
{
    Folder dir;
    InstallHeldConverter(dir.path());
    std::vector<fs::path> sources;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        sources.push_back(dir / name);
        testsupport::WriteBytes(sources.back(), testsupport::AudioBytes(name));
    }
    OptionSet options;
    options.C1_02.setItemIndex(0);
    options.C3_01.setItemIndex(Mp3Row);
    BatchRun run(options, sources, 2);
    std::vector<std::pair<int, ConversionOutcome>> ended;
    QObject::connect(&run, &BatchRun::sourceEnded, [&](int index, const ConversionResult &result) {
        ended.emplace_back(index, result.outcome);
    });
    bool finished = false;
    QObject::connect(&run, &BatchRun::finished, [&] { finished = true; });
    run.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "a.wav.running") && fs::exists(dir / "b.wav.running"); }, 10000));
    EXPECT_FALSE(fs::exists(dir / "c.wav.running")) << "two at once";
    std::vector<int> runningIndexes;
    for (const RunningConversion &running : run.running())
        runningIndexes.push_back(running.index);
    EXPECT_EQ(runningIndexes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(run.requestStop(2)) << "c has no converter yet";

    EXPECT_TRUE(run.requestStop(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended[0], std::make_pair(0, ConversionOutcome::Stopped));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "c.wav.running"); }, 10000)) << "c takes the free place";
    EXPECT_EQ(run.running().front().index, 1) << "b is still running";

    testsupport::WriteBytes(dir / "release", "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    testsupport::RemoveFakeConverter();
    EXPECT_EQ(ended.size(), 3u);
    EXPECT_EQ(testsupport::ReadBytes(dir / "b.mp3"), testsupport::AudioBytes("b.wav"));
    EXPECT_EQ(testsupport::ReadBytes(dir / "c.mp3"), testsupport::AudioBytes("c.wav"));
    EXPECT_FALSE(fs::exists(dir / "a.mp3"));
    EXPECT_EQ(Entries(dir.path()).size(), 9u) << "a partial output was left";
}

using prooffixtures::BatchPath;
using prooffixtures::Child;
using prooffixtures::ChildResult;
using prooffixtures::RunChild;

std::vector<std::string> Mp3Arguments(std::vector<std::string> extra, const std::vector<fs::path> &paths)
{
    std::vector<std::string> arguments{"--settings", testsupport::EmptySettingsFile, "--set", "C3_01=13"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    for (const fs::path &path : paths)
        arguments.push_back(path.native());
    return arguments;
}

// Earlier sources take longer, so they end after later ones; the lines
// still come in list order, and a crash fails only its own source.
TEST(ParallelCli, LinesInListOrderAndACrashStaysWithItsSource)
{
    testsupport::InstallFakeConverter(testsupport::Fake::SlowByName);
    Folder dir;
    std::vector<fs::path> sources;
    for (const char *name : {"1.wav", "2.wav", "3.wav", "crash.wav", "x.wav"}) {
        sources.push_back(dir / name);
        testsupport::WriteBytes(sources.back(), testsupport::AudioBytes(name));
    }
    const ChildResult run = RunChild(BatchPath(), Mp3Arguments({"--jobs", "3"}, {dir.path()}));
    testsupport::RemoveFakeConverter();

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1);
    QByteArray expected;
    for (const fs::path &source : sources) {
        fs::path output = source;
        output.replace_extension(".mp3");
        expected += source.filename() == "crash.wav"
            ? "FAILED\t" + PathBytes(source) + '\t' + ConverterCrashedReason.toUtf8() + '\n'
            : "OK\t" + PathBytes(source) + '\t' + PathBytes(output) + '\n';
    }
    EXPECT_EQ(run.standardOutput, expected + "4 converted, 1 failed\n");
    EXPECT_EQ(Entries(dir.path()).size(), 9u) << "the crashed conversion left its file";
}

// SIGTERM with several converters running: each is stopped, each partial
// file removed, no converter process left behind.
TEST(ParallelCli, TerminationStopsEveryConversion)
{
    Folder dir;
    testsupport::InstallFakeConverter(testsupport::Fake::Hang, {{"FAKE_PARTIAL", "partial"},
                                                                {"FAKE_MARKER_SUFFIX", ".pid"},
                                                                {"FAKE_SECONDS", "600"}});
    std::vector<fs::path> sources;
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        sources.push_back(dir / name);
        testsupport::WriteBytes(sources.back(), name);
    }
    const auto before = prooffixtures::Checksums(dir.path());
    Child batch(BatchPath(), Mp3Arguments({"--jobs", "3"}, sources), {.timeout = 60s});
    std::vector<fs::path> pidFiles{dir / "a.wav.pid", dir / "b.wav.pid", dir / "c.wav.pid"};
    const auto allStarted = [&] { return std::all_of(pidFiles.begin(), pidFiles.end(), [](const fs::path &f) { return fs::exists(f); }); };
    for (int waited = 0; !allStarted() && waited < 20000; waited += 10)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(allStarted()) << "three converters did not start";
    std::vector<pid_t> converters;
    for (const fs::path &file : pidFiles) {
        converters.push_back(pid_t(testsupport::ReadBytes(file).trimmed().toInt()));
        fs::remove(file);
    }
    ::kill(batch.pid(), SIGTERM);
    const ChildResult run = batch.wait();
    testsupport::RemoveFakeConverter();

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 130);
    for (const pid_t converter : converters)
        EXPECT_TRUE(prooffixtures::ProcessEnded(converter));
    EXPECT_TRUE(run.standardOutput.endsWith("0 converted, 3 failed\n")) << run.standardOutput.constData();
    EXPECT_FALSE(run.standardOutput.contains("d.wav")) << "no source is taken after the stop";
    EXPECT_EQ(prooffixtures::Checksums(dir.path()), before);
    EXPECT_EQ(Entries(dir.path()).size(), 4u) << "a partial file was left";
}

} // namespace
