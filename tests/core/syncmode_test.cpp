#include "batchsupport.h"
#include "formatrows.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "options/optionset.h"
#include "run/batchrun.h"
#include "run/syncrecord.h"
#include "testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/stat.h>

using namespace sorvane;
using batchsupport::Folder;
using prooffixtures::ChildResult;
namespace fs = std::filesystem;

namespace {

// A library of three songs in two folders, and the folder kept in step with it.
class SyncMode : public batchsupport::ToneTest
{
protected:
    void SetUp() override
    {
        ToneTest::SetUp();
        for (const char *song : {"A/1/x.wav", "A/2/y.wav", "B/z.wav"})
            place(m_library / song);
    }

    ChildResult run(std::vector<std::string> extra = {}) const
    {
        return prooffixtures::RunChild(prooffixtures::BatchPath(), arguments(std::move(extra)));
    }

    std::vector<std::string> arguments(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments{"--settings", testsupport::EmptySettingsFile, "--set",
                                           "C3_01=" + std::to_string(Mp3Row), "--set", "C1_02=4", "--set",
                                           "C1_03=" + m_out.path().native()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(m_library.path().native());
        return arguments;
    }

    QByteArray line(const char *status, const char *song, const char *output) const
    {
        return QByteArray(status) + '\t' + PathBytes(m_library / song) + '\t' + PathBytes(m_out / output) + '\n';
    }

    // What run() sets, for a BatchRun of this test's own.
    void setInStep(OptionSet &options) const
    {
        options.C3_01.setItemIndex(Mp3Row);
        options.C1_02.setItemIndex(int(DestinationMode::InStep));
        options.C1_03 = m_out.path();
    }

    std::vector<fs::path> songs() const
    {
        return {m_library / "A/1/x.wav", m_library / "A/2/y.wav", m_library / "B/z.wav"};
    }

    // The file's identity on the disk: a replaced output is a new file.
    ino_t identity(const char *output) const
    {
        struct stat status = {};
        EXPECT_EQ(::stat((m_out / output).c_str(), &status), 0) << output;
        return status.st_ino;
    }

    Folder m_library;
    Folder m_out;
};

} // namespace

// The first run converts all; an unchanged re-run converts nothing and
// leaves every output as it is; a changed source is converted again under
// its own name, replacing its old output; changed options convert all again.
TEST_F(SyncMode, ConvertsOnlyWhatChanged)
{
    const ChildResult first = run();
    ASSERT_EQ(first.exitCode, 0) << first.standardError.constData();
    for (const auto &[song, output] : {std::pair{"A/1/x.wav", "A/1/x.mp3"}, {"A/2/y.wav", "A/2/y.mp3"}, {"B/z.wav", "B/z.mp3"}})
        EXPECT_TRUE(first.standardOutput.contains(line("OK", song, output))) << first.standardOutput.constData();
    const ino_t x = identity("A/1/x.mp3");
    const ino_t y = identity("A/2/y.mp3");

    // A record lying among the sources is the program's own file, never a source.
    testsupport::WriteBytes(m_library / SyncRecord::FileName, "sorvane-sync 1\n");
    testsupport::WriteBytes(m_library / SyncRecord::LockName, "");
    const ChildResult again = run();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.standardOutput.contains(line("SKIPPED", "A/1/x.wav", "A/1/x.mp3"))) << again.standardOutput.constData();
    EXPECT_TRUE(again.standardOutput.endsWith("0 converted, 0 failed, 3 up to date\n")) << again.standardOutput.constData();
    EXPECT_EQ(identity("A/1/x.mp3"), x);

    fs::last_write_time(m_library / "A/1/x.wav", fs::last_write_time(m_library / "A/1/x.wav") + std::chrono::seconds(5));
    const ChildResult changed = run();
    EXPECT_TRUE(changed.standardOutput.contains(line("OK", "A/1/x.wav", "A/1/x.mp3"))) << changed.standardOutput.constData();
    EXPECT_TRUE(changed.standardOutput.endsWith("1 converted, 0 failed, 2 up to date\n")) << changed.standardOutput.constData();
    EXPECT_NE(identity("A/1/x.mp3"), x);
    EXPECT_EQ(identity("A/2/y.mp3"), y);
    EXPECT_EQ(batchsupport::Entries(m_out / "A/1"), std::set<std::string>{"x.mp3"}) << "no second name";

    const ChildResult otherOptions = run({"--set", "C3_02=3"});
    EXPECT_TRUE(otherOptions.standardOutput.endsWith("3 converted, 0 failed\n")) << otherOptions.standardOutput.constData();
}

// A file the mode did not write is never replaced: the source takes the new
// name; the plan and the dry run say what a run would do.
TEST_F(SyncMode, ForeignFilesAreNeverTouchedAndThePlanAgrees)
{
    ASSERT_EQ(run().exitCode, 0);
    place(m_library / "B/w.wav");
    testsupport::WriteBytes(m_out / "B/w.mp3", "the user's own file");

    const ChildResult plan = run({"--plan"});
    EXPECT_TRUE(plan.standardOutput.contains(line("SKIPPED", "B/z.wav", "B/z.mp3"))) << plan.standardOutput.constData();
    EXPECT_TRUE(plan.standardOutput.contains(line("PLAN", "B/w.wav", "B/変換 ～ w.mp3"))) << plan.standardOutput.constData();
    EXPECT_TRUE(plan.standardOutput.endsWith("1 planned, 0 refused, 3 up to date\n"));
    const ChildResult dryRun = run({"--dry-run"});
    EXPECT_EQ(dryRun.standardOutput.count('\n'), 1) << "only what would be converted: " << dryRun.standardOutput.constData();

    const ChildResult withForeign = run();
    EXPECT_TRUE(withForeign.standardOutput.contains(line("OK", "B/w.wav", "B/変換 ～ w.mp3")));
    EXPECT_EQ(testsupport::ReadBytes(m_out / "B/w.mp3"), "the user's own file");
    EXPECT_TRUE(run().standardOutput.endsWith("0 converted, 0 failed, 4 up to date\n")) << "the new name is the mode's own";
}

// Two runs into one folder: the second refuses while the first holds it.
TEST_F(SyncMode, ASecondRunIntoTheFolderIsRefused)
{
    std::optional<SyncRecord> held = SyncRecord::open(m_out.path());
    ASSERT_TRUE(held);
    const ChildResult refused = run({"--json"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput.count("\"code\":\"sync_record_busy\""), 3) << refused.standardOutput.constData();
    EXPECT_FALSE(fs::exists(m_out / "A"));
}

// Stopped while the up-to-date sources end (as a closed pipe stops
// sorvane-batch): no source after that ends, the run ends once and lets go
// of the record.
TEST_F(SyncMode, AStopWhileUpToDateSourcesEndEndsTheRunOnce)
{
    ASSERT_EQ(run().exitCode, 0);
    OptionSet options;
    setInStep(options);
    BatchRun batch(options, songs());
    int ended = 0;
    QObject::connect(&batch, &BatchRun::sourceEnded, [&] {
        ++ended;
        batch.cancel();
    });
    QSignalSpy finished(&batch, &BatchRun::finished);
    const BatchReport report = batchsupport::RunToEnd(batch);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.converted, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(SyncRecord::open(m_out.path()));
}

// A record opened beforehand (as sorvane-batch opens it while it takes the
// sources) is the run's: used, not opened again, and let go at the end.
TEST_F(SyncMode, ARecordOpenedBeforehandIsTheRuns)
{
    ASSERT_EQ(run().exitCode, 0);
    OptionSet options;
    setInStep(options);
    std::optional<SyncRecord> opened = SyncRecord::open(m_out.path());
    ASSERT_TRUE(opened);
    BatchRun batch(options, songs());
    batch.useSyncRecord(std::move(*opened));
    bool letGo = false;
    QObject::connect(&batch, &BatchRun::finished, [&] { letGo = SyncRecord::open(m_out.path()).has_value(); });
    const BatchReport report = batchsupport::RunToEnd(batch);
    EXPECT_EQ(report.skipped, 3) << "refused as busy: the run opened it again";
    EXPECT_TRUE(letGo);
}

// A source gone from the list: its output is an orphan, listed by the run
// and the plan, and removed with the folders it leaves empty only on request.
TEST_F(SyncMode, OrphansAreListedAndRemovedOnlyOnRequest)
{
    ASSERT_EQ(run().exitCode, 0);
    fs::remove(m_library / "A/2/y.wav");
    const QByteArray orphan = "ORPHAN\t" + PathBytes(m_out / "A/2/y.mp3") + '\n';
    EXPECT_TRUE(run({"--plan"}).standardOutput.contains(orphan));
    const ChildResult listed = run();
    EXPECT_TRUE(listed.standardOutput.contains(orphan)) << listed.standardOutput.constData();
    EXPECT_TRUE(fs::exists(m_out / "A/2/y.mp3"));

    const ChildResult pruned = run({"--prune"});
    EXPECT_TRUE(pruned.standardOutput.contains("REMOVED\t" + PathBytes(m_out / "A/2/y.mp3") + '\n'))
        << pruned.standardOutput.constData();
    EXPECT_FALSE(fs::exists(m_out / "A/2"));
    EXPECT_TRUE(fs::exists(m_out / "A/1/x.mp3"));
    EXPECT_FALSE(run().standardOutput.contains("ORPHAN"));
}

// Killed in the middle of a run, then run again: what was done is kept and
// only the rest is converted. The converter that hangs is a fake; the re-run
// has the real one.
TEST_F(SyncMode, KilledHalfWayThenRunAgain)
{
    // Sources the fake copies into whole outputs; it hangs on the third.
    for (const char *song : {"A/1/x.wav", "A/2/y.wav", "B/hang.wav", "B/z.wav"})
        testsupport::WriteBytes(m_library / song, testsupport::AudioBytes(song));
    testsupport::InstallFakeConverter(testsupport::Fake::HangByName);
    {
        prooffixtures::Child batch(prooffixtures::BatchPath(), arguments(), {.timeout = std::chrono::seconds(60)});
        const fs::path started = m_library / "B/hang.wav.started";
        for (int waited = 0; !fs::exists(started) && waited < 20000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(started)) << "the fake converter did not reach the hanging source";
        fs::remove(started);
        ::kill(batch.pid(), SIGKILL);
        batch.wait();
    }
    testsupport::RemoveFakeConverter();
    const ChildResult again = run();
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.constData();
    EXPECT_TRUE(again.standardOutput.contains(line("SKIPPED", "A/2/y.wav", "A/2/y.mp3"))) << again.standardOutput.constData();
    EXPECT_TRUE(again.standardOutput.contains(line("OK", "B/hang.wav", "B/hang.mp3")));
    EXPECT_TRUE(again.standardOutput.endsWith("2 converted, 0 failed, 2 up to date\n")) << again.standardOutput.constData();
    EXPECT_EQ(batchsupport::Entries(m_out / "B"), (std::set<std::string>{"hang.mp3", "z.mp3"})) << "no partial file left";
}

// A record damaged on the disk: said once; nothing it no longer names is
// replaced or removed; those sources are converted again under new names.
TEST_F(SyncMode, ADamagedRecordNeverCostsAFile)
{
    ASSERT_EQ(run().exitCode, 0);
    const fs::path record = m_out / SyncRecord::FileName;
    testsupport::WriteBytes(record, "not a record\n");
    const QByteArray before = testsupport::ReadBytes(m_out / "B/z.mp3");
    fs::remove(m_library / "A/2/y.wav");
    const ChildResult damaged = run();
    EXPECT_EQ(damaged.exitCode, 0) << damaged.standardOutput.constData();
    EXPECT_EQ(damaged.standardError.count("folder-sync record"), 1) << damaged.standardError.constData();
    EXPECT_TRUE(damaged.standardOutput.contains(line("OK", "B/z.wav", "B/変換 ～ z.mp3"))) << damaged.standardOutput.constData();
    EXPECT_FALSE(damaged.standardOutput.contains("ORPHAN")) << "what the record does not name is no orphan";
    EXPECT_EQ(testsupport::ReadBytes(m_out / "B/z.mp3"), before);
    EXPECT_TRUE(fs::exists(m_out / "A/2/y.mp3"));
}

// Two sources with one output name keep their names from run to run, in
// list order: the run never replaces its own output.
TEST_F(SyncMode, TwoSourcesOfOneNameKeepTheirNames)
{
    place(m_library / "B/z.flac");
    const ChildResult first = run();
    EXPECT_TRUE(first.standardOutput.contains(line("OK", "B/z.flac", "B/z.mp3"))) << first.standardOutput.constData();
    EXPECT_TRUE(first.standardOutput.contains(line("OK", "B/z.wav", "B/変換 ～ z.mp3")));
    const ChildResult again = run();
    EXPECT_TRUE(again.standardOutput.endsWith("0 converted, 0 failed, 4 up to date\n")) << again.standardOutput.constData();
    EXPECT_TRUE(run({"--plan"}).standardOutput.endsWith("0 planned, 0 refused, 4 up to date\n"));
}

// Converted on another machine: each output is made there with --output
// (where the mode keeps no record) and brought back with its date; the run
// here with the results takes the whole ones as converted and records them,
// converts what came back broken under a new name, and then everything is
// up to date.
TEST_F(SyncMode, OutputsConvertedElsewhereAreRecordedHere)
{
    Folder host;
    QByteArray results;
    for (const char *song : {"A/1/x", "A/2/y", "B/z"}) {
        const fs::path source = m_library / (std::string(song) + ".wav");
        const fs::path made = host / (std::string(song) + ".mp3");
        const ChildResult there = prooffixtures::RunChild(
            prooffixtures::BatchPath(), {"--settings", testsupport::EmptySettingsFile, "--set", "C3_01=" + std::to_string(Mp3Row),
                                         "--set", "C1_02=4", "--set", "C1_03=" + host.path().native(), "--output",
                                         made.native(), "--", source.native()});
        ASSERT_EQ(there.exitCode, 0) << there.standardError.constData();
        const fs::path here = m_out / (std::string(song) + ".mp3");
        fs::create_directories(here.parent_path());
        fs::copy_file(made, here);
        fs::last_write_time(here, fs::last_write_time(made));
        results += "OK\t" + PathBytes(source) + '\t' + PathBytes(here) + '\n';
    }
    EXPECT_EQ(batchsupport::Entries(host.path()), (std::set<std::string>{"A", "B"})) << "no record on the other machine";
    testsupport::WriteBytes(m_out / "B/z.mp3", ""); // came back broken
    fs::last_write_time(m_out / "B/z.mp3", fs::last_write_time(m_library / "B/z.wav"));
    const ino_t x = identity("A/1/x.mp3");
    testsupport::WriteBytes(m_tone / "results", results);

    const ChildResult taken = run({"--results", (m_tone / "results").native()});
    EXPECT_EQ(taken.exitCode, 0) << taken.standardError.constData();
    EXPECT_TRUE(taken.standardOutput.contains(line("OK", "A/1/x.wav", "A/1/x.mp3"))) << taken.standardOutput.constData();
    EXPECT_TRUE(taken.standardOutput.contains(line("OK", "B/z.wav", "B/変換 ～ z.mp3")));
    EXPECT_EQ(identity("A/1/x.mp3"), x) << "taken as it came, not converted again";
    EXPECT_EQ(testsupport::ReadBytes(m_out / "B/z.mp3"), "") << "a file the mode did not write is never replaced";
    EXPECT_TRUE(run().standardOutput.endsWith("0 converted, 0 failed, 3 up to date\n"));
}
