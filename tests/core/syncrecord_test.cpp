#include "batchsupport.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "prooffixtures.h"
#include "run/syncrecord.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using batchsupport::Folder;
namespace fs = std::filesystem;

namespace {

const SyncEntry Song{"A/1/x.flac", 12345, 1700000000123456789, QByteArray::fromHex("00ff10")};

} // namespace

// What is recorded comes back whole at the next open, names of any bytes
// included; a forgotten output is gone; compacting keeps what holds.
TEST(SyncRecord, RecordsComeBackAtTheNextOpen)
{
    Folder parent;
    const fs::path destination = parent / "\x83\x65\x83\x58\x83\x67"; // a folder name that is not UTF-8
    fs::create_directory(destination);
    const std::string hostile = "B/tab\there/new\nline/%41 \xff\xfe.mp3";
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->entries().empty());
        EXPECT_FALSE(record->damaged());
        ASSERT_TRUE(record->record("A/1/x.mp3", Song));
        ASSERT_TRUE(record->record(hostile, {hostile + ".flac", 1, -5, {}}));
        ASSERT_TRUE(record->record("C/gone.mp3", Song));
        ASSERT_TRUE(record->forget("C/gone.mp3"));
    }
    const auto expected = SyncRecord::Entries{{"A/1/x.mp3", Song}, {hostile, {hostile + ".flac", 1, -5, {}}}};
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->entries(), expected);
        EXPECT_FALSE(record->damaged());
        ASSERT_TRUE(record->compact());
    }
    std::optional<SyncRecord> record = SyncRecord::open(destination);
    EXPECT_EQ(record->entries(), expected);
    EXPECT_EQ(batchsupport::Entries(destination), (std::set<std::string>{SyncRecord::FileName, SyncRecord::LockName}));
    EXPECT_EQ(testsupport::ReadBytes(destination / SyncRecord::FileName).count('\n'), 3) << "the header and two outputs";
}

// Many outputs, some recorded again (a new source, other options) or
// forgotten and recorded again, as the last line says, at once and read
// back; the first without a digest.
TEST(SyncRecord, ManyOutputsRecordedAgain)
{
    Folder destination;
    const SyncEntry other{"elsewhere.wav", 7, 8, "other options"};
    const SyncEntry noDigest{"first.wav", 1, 2, {}};
    const auto expectEntries = [&](const SyncRecord &record) {
        EXPECT_EQ(record.size(), 3000u);
        EXPECT_FALSE(record.entry("song 8.mp3"));
        for (const auto &[output, entry] : {std::pair{"first.mp3", noDigest}, {"song 7.mp3", other},
                                            {"song 9.mp3", other}, {"song 2999.mp3", Song}}) {
            ASSERT_TRUE(record.entry(output)) << output;
            EXPECT_TRUE(*record.entry(output) == entry) << output;
        }
    };
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        ASSERT_TRUE(record->record("first.mp3", noDigest));
        std::vector<std::pair<std::string, SyncEntry>> outputs;
        for (int i = 0; i < 3000; ++i)
            outputs.emplace_back("song " + std::to_string(i) + ".mp3", Song);
        ASSERT_TRUE(record->record(outputs));
        ASSERT_TRUE(record->record("song 7.mp3", other));
        ASSERT_TRUE(record->forget("song 8.mp3"));
        ASSERT_TRUE(record->forget("song 9.mp3"));
        ASSERT_TRUE(record->record("song 9.mp3", other));
        expectEntries(*record);
    }
    std::optional<SyncRecord> record = SyncRecord::open(destination.path());
    expectEntries(*record);
    ASSERT_TRUE(record->compact());
    const SyncRecord::Entries compacted = record->entries();
    record.reset();
    EXPECT_EQ(SyncRecord::open(destination.path())->entries(), compacted);
}

// A torn last line (a crash while it was written) is passed over without a
// word; a line that does not read marks the record damaged, and the good
// lines still hold. A file that is no record at all holds nothing.
TEST(SyncRecord, TornAndDamagedLines)
{
    Folder destination;
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        ASSERT_TRUE(record->record("a.mp3", Song));
    }
    const fs::path file = destination / SyncRecord::FileName;
    const QByteArray whole = testsupport::ReadBytes(file);
    testsupport::WriteBytes(file, whole + "+\tb.mp3\tb.fl");
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        EXPECT_FALSE(record->damaged());
        EXPECT_EQ(record->entries().size(), 1u);
        ASSERT_TRUE(record->record("c.mp3", Song)); // stands on a line of its own
    }
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        EXPECT_FALSE(record->damaged());
        EXPECT_EQ(record->entries().size(), 2u);
        EXPECT_TRUE(record->entry("c.mp3"));
    }
    testsupport::WriteBytes(file, testsupport::ReadBytes(file) + "+\td.mp3\tnot a size\n");
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        EXPECT_TRUE(record->damaged());
        EXPECT_EQ(record->entries().size(), 2u);
    }
    testsupport::WriteBytes(file, "[SET]\nM_LEFT=1\n");
    std::optional<SyncRecord> record = SyncRecord::open(destination.path());
    EXPECT_TRUE(record->damaged());
    EXPECT_TRUE(record->entries().empty());
}

// One run at a time holds a destination.
TEST(SyncRecord, ASecondRunIsRefusedWhileTheFirstHoldsIt)
{
    Folder destination;
    std::optional<SyncRecord> first = SyncRecord::open(destination.path());
    ASSERT_TRUE(first);
    EXPECT_FALSE(SyncRecord::open(destination.path()));
    first.reset();
    EXPECT_TRUE(SyncRecord::open(destination.path()));
}

// What was recorded before SIGKILL is there afterwards: each line is on the
// disk before record() returns.
TEST(SyncRecord, RecordedLinesSurviveSigkill)
{
    Folder destination;
    const fs::path file = destination / SyncRecord::FileName;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        for (int i = 0; record && i < 3; ++i)
            record->record("song" + std::to_string(i) + ".mp3", Song);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::optional<SyncRecord> record = SyncRecord::open(destination.path());
    ASSERT_TRUE(record) << "the lock went with the killed process";
    EXPECT_EQ(record->entries().size(), 3u);
}

// What changes the output changes the digest; what leaves it bit for bit
// the same (threads, where it goes) does not.
TEST(SyncRecord, OptionsDigestFollowsWhatMakesTheOutput)
{
    OptionSet base;
    base.C3_01.setItemIndex(Mp3Row);
    const QByteArray digest = OutputOptionsDigest(base);
    const struct
    {
        const char *change;
        void (*apply)(OptionSet &);
        bool changesOutput;
    } cases[] = {
        {"format", [](OptionSet &o) { o.C3_01.setItemIndex(FlacRow); }, true},
        {"bit rate", [](OptionSet &o) { o.C3_02.setItemIndex(3); }, true},
        {"sample rate", [](OptionSet &o) { o.C3_03.setItemIndex(3); }, true},
        {"channels", [](OptionSet &o) { o.C3_04.setItemIndex(1); }, true},
        {"volume", [](OptionSet &o) { o.C3_05.setItemIndex(3); }, true},
        {"range", [](OptionSet &o) { o.C4_C5 = true; o.C4_01[5] = 30; }, true},
        {"pictures and tags", [](OptionSet &o) { o.C4_C6 = true; }, true},
        {"threads", [](OptionSet &o) { o.C4_C1 = true; }, false},
        {"destination", [](OptionSet &o) { o.C1_02.setItemIndex(3); o.C1_03 = "/elsewhere"; }, false},
    };
    for (const auto &c : cases) {
        OptionSet changed;
        CopyChoices(base, changed);
        c.apply(changed);
        EXPECT_EQ(OutputOptionsDigest(changed) != digest, c.changesOutput) << c.change;
    }
}

// A source's entry: its path below the root, its size and its time.
TEST(SyncRecord, EntryOfASource)
{
    Folder root;
    fs::create_directories(root / "A" / "1");
    testsupport::WriteBytes(root / "A" / "1" / "x.flac", "twelve bytes");
    const std::optional<SyncEntry> entry = SyncEntryOf(root / "A" / "1" / "x.flac", root.path(), "digest");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->source, "A/1/x.flac");
    EXPECT_EQ(entry->size, 12u);
    EXPECT_EQ(entry->optionsDigest, "digest");
    const auto time = fs::last_write_time(root / "A" / "1" / "x.flac");
    fs::last_write_time(root / "A" / "1" / "x.flac", time + std::chrono::nanoseconds(1));
    EXPECT_NE(SyncEntryOf(root / "A" / "1" / "x.flac", root.path(), "digest")->modified, entry->modified)
        << "a touch of one nanosecond is a change";
    EXPECT_FALSE(SyncEntryOf(root / "gone.flac", root.path(), "digest"));
}

// New, up to date, changed in each way, gone since, and foreign; orphans are
// the recorded outputs no source gives any more.
TEST(SyncRecord, VerdictsAndOrphans)
{
    Folder destination;
    std::optional<SyncRecord> record = SyncRecord::open(destination.path());
    ASSERT_TRUE(record->record("a.mp3", Song));
    ASSERT_TRUE(record->record("b.mp3", Song));
    const auto with = [](auto change) {
        SyncEntry entry = Song;
        change(entry);
        return entry;
    };
    const struct
    {
        const char *output;
        SyncEntry now;
        bool exists;
        SyncVerdict verdict;
    } cases[] = {
        {"new.mp3", Song, false, SyncVerdict::New},
        {"a.mp3", Song, true, SyncVerdict::UpToDate},
        {"a.mp3", with([](SyncEntry &e) { e.size += 1; }), true, SyncVerdict::Changed},
        {"a.mp3", with([](SyncEntry &e) { e.modified += 1; }), true, SyncVerdict::Changed},
        {"a.mp3", with([](SyncEntry &e) { e.optionsDigest = "other"; }), true, SyncVerdict::Changed},
        {"a.mp3", with([](SyncEntry &e) { e.source = "A/1/x.wav"; }), true, SyncVerdict::Changed},
        {"a.mp3", Song, false, SyncVerdict::Changed},
        {"foreign.mp3", Song, true, SyncVerdict::Foreign},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncVerdictOf(*record, c.output, c.now, c.exists), c.verdict) << c.output;
    SyncOutputs given;
    for (const char *output : {"a.mp3", "new.mp3", "a.mp3"})
        given.insert(output);
    EXPECT_EQ(SyncOrphans(*record, given), std::vector<std::string>{"b.mp3"});
}

// The plan's quick answer is the run's verdict: up to date only for the
// recorded source as it is, with the same options.
TEST(SyncRecord, QuickAnswerAgreesWithTheVerdict)
{
    Folder sources;
    Folder destination;
    fs::create_directories(sources / "A");
    const fs::path song = sources / "A" / "x.flac";
    const fs::path other = sources / "A" / "y.flac";
    testsupport::WriteBytes(song, "twelve bytes");
    testsupport::WriteBytes(other, "twelve bytes");
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    options.C1_02.setItemIndex(4);
    options.C1_03 = destination.path();
    OptionSet louder;
    CopyChoices(options, louder);
    louder.C3_05.setItemIndex(3);
    const fs::path output = destination / "A" / "x.mp3";
    fs::create_directories(output.parent_path());
    testsupport::WriteBytes(output, "made");
    {
        std::optional<SyncRecord> record = SyncRecord::open(destination.path());
        ASSERT_TRUE(record->record("A/x.mp3", *SyncEntryOf(song, sources.path(), OutputOptionsDigest(options))));
    }
    const auto agree = [&](const OptionSet &now, const fs::path &source, bool expected, const char *what) {
        const SyncState state(SyncRecord::read(destination.path()), now, sources.path());
        const bool verdict = state.check(source, output).first == SyncVerdict::UpToDate;
        EXPECT_EQ(verdict, expected) << what;
        EXPECT_EQ(state.upToDate(source, *FileSizeAndTime(source), *state.recorded(PathByteString(output))), verdict)
            << what;
    };
    agree(options, song, true, "unchanged");
    agree(options, other, false, "another source");
    agree(louder, song, false, "other options");
    fs::last_write_time(song, fs::last_write_time(song) + std::chrono::seconds(1));
    agree(options, song, false, "touched");
}

// A source's state read from its folder held open is the state read whole,
// from folder to folder and back, for a file without a folder and one gone.
TEST(SyncRecord, FolderHeldFactsAreTheFilesOwn)
{
    Folder root;
    fs::create_directories(root / "A");
    fs::create_directories(root / "B");
    testsupport::WriteBytes(root / "A" / "x.flac", "twelve bytes");
    testsupport::WriteBytes(root / "A" / "y.flac", "more than twelve bytes");
    testsupport::WriteBytes(root / "B" / "x.flac", "b");
    testsupport::WriteBytes(root / "top.flac", "top");
    const fs::path workingFolder = fs::current_path();
    fs::current_path(root.path());
    FolderHeldFacts held;
    for (const fs::path &file : {root / "A" / "x.flac", root / "A" / "y.flac", root / "B" / "x.flac",
                                 root / "A" / "x.flac", root / "A" / "gone.flac", fs::path("top.flac"),
                                 fs::path("A/y.flac"), root / "gone" / "x.flac"}) {
        SCOPED_TRACE(file.native());
        const std::optional<SizeAndTime> expected = FileSizeAndTime(file);
        const std::optional<SizeAndTime> facts = held.of(file);
        ASSERT_EQ(facts.has_value(), expected.has_value());
        if (facts) {
            EXPECT_EQ(facts->size, expected->size);
            EXPECT_EQ(facts->modified, expected->modified);
        }
    }
    fs::current_path(workingFolder);
}
