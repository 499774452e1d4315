// The hidden partial files of conversions: never sources, and those left
// behind by a killed program removed by the next run into their folder,
// while the partials of conversions still running, in this program or
// another copy, stay.

#include "batchsupport.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/conversionjob.h"
#include "run/partialfile.h"
#include "sources/sourceintake.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

using namespace sorvane;
using batchsupport::Entries;
using batchsupport::Folder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string Stale = ".sorvane-0123456789.mp3";

void Touch(const fs::path &file, const std::string &bytes = "partial")
{
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(PartialFile, TellsPartialNamesFromOthers)
{
    const struct { const char *name; bool partial; } cases[] = {
        {".sorvane-0123456789.mp3", true},
        {".sorvane-abcdefghij", true},
        {".sorvane-a1b2c3d4e5.\x83\x7e", true}, // an extension that is not UTF-8
        {"/music/out/.sorvane-abcdefghij.wav", true},
        {".sorvane-ABCDEFGHIJ.mp3", false},
        {".sorvane-abcdefghi.mp3", false},
        {".sorvane-abcdefghijk.mp3", false},
        {".sorvane-abcdefghij.tar.gz", false},
        {".sorvane-notes.txt", false},
        {"sorvane-abcdefghij.mp3", false},
        {"/music/.sorvane-abcdefghij/a.mp3", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsPartialName(c.name), c.partial) << c.name;

    // Every name a conversion gives its partial file is one.
    for (const char *output : {"a.mp3", "/x/b.c.flac", "/x/no extension", "/x/\x95\xcf.\x83\x7e"}) {
        const OptionSet options;
        const ConversionJob job(options, "a.wav", output, QString());
        EXPECT_TRUE(IsPartialName(job.partialPath())) << job.partialPath();
    }
}

TEST(PartialFile, IsNeverASource)
{
    Folder dir;
    fs::create_directory(dir / "sub");
    Touch(dir / "a.wav", "source");
    Touch(dir / "sub" / Stale);
    Touch(dir / ".sorvane-notes.txt"); // a name of the user's own
    std::vector<fs::path> found = TakeSourcePath(dir.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{dir / ".sorvane-notes.txt", dir / "a.wav"}));
    EXPECT_TRUE(TakeSourcePath(dir / "sub" / Stale).empty());
}

// What a clean-up removes while conversions (of this or any copy of the
// program: the locks of two objects here meet as those of two programs do)
// hold their claims.
TEST(PartialFile, CleanUpRemovesOnlyWhatNoConversionClaims)
{
    const std::string live = ".sorvane-livelivel1.mp3";
    const struct
    {
        const char *state;
        bool claimed;     // a conversion has claimed `live`
        bool fileLocked;  // ... and its converter has created it
        bool staleRemoved;
    } cases[] = {
        {"no conversion", false, false, true},
        {"a conversion's file is locked", true, true, true},
        {"a conversion's converter is about to create its file", true, false, false},
    };
    for (const auto &c : cases) {
        Folder dir;
        std::optional<PartialClaim> claim;
        if (c.claimed)
            claim.emplace(dir / live);
        Touch(dir / live);
        if (c.fileLocked)
            claim->lockCreatedFile();
        Touch(dir / Stale);
        Touch(dir / ".sorvane-notes.txt");
        fs::create_symlink(dir / "target.mp3", dir / ".sorvane-linklinkli.mp3");
        Touch(dir / "target.mp3", "the user's");
        ASSERT_EQ(::mkfifo((dir / ".sorvane-fifofifofi.mp3").c_str(), 0600), 0);

        RemoveStalePartials(dir.path());

        std::set<std::string> expected{".sorvane-notes.txt", ".sorvane-linklinkli.mp3", "target.mp3",
                                       ".sorvane-fifofifofi.mp3"};
        if (c.claimed)
            expected.insert(live);
        if (!c.staleRemoved)
            expected.insert(Stale);
        EXPECT_EQ(Entries(dir.path()), expected) << c.state;
        EXPECT_EQ(testsupport::ReadBytes(dir / "target.mp3"), "the user's");
    }
}

// Whether any program holds a lock (flock) on the file.
bool LockedByAnyone(const fs::path &file)
{
    struct stat status;
    if (::stat(file.c_str(), &status) != 0)
        return false;
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

template<typename Test>
bool WaitFor(Test test)
{
    for (int waited = 0; waited < 20000; waited += 10) {
        if (test())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Two copies of the headless front end converting into one folder. The
// first hangs in a conversion: its partial survives the second copy's run,
// which removes a partial left behind there, unless the first copy's
// converter has not yet been seen to create its file (then the second
// leaves the folder alone). Killed, the first copy leaves its partial to the
// next run into the folder, which removes it.
TEST(PartialFile, AKilledRunsPartialGoesWithTheNextRunARunningOnesStays)
{
    testsupport::InstallFakeConverter(testsupport::Fake::HangByName);
    const std::vector<std::string> mp3{"--settings", testsupport::EmptySettingsFile, "--set", "C3_01=13", "--set",
                                       "C1_02=0"};
    const auto run = [&](const fs::path &source) {
        std::vector<std::string> arguments = mp3;
        arguments.push_back(source.native());
        return prooffixtures::RunChild(prooffixtures::BatchPath(), arguments, {.timeout = 60s});
    };
    for (const bool talking : {true, false}) {
        Folder dir;
        const fs::path hanging = dir / (talking ? "hang talking.wav" : "hang silent.wav");
        for (const fs::path &source : {hanging, dir / "b.wav", dir / "c.wav"})
            testsupport::WriteBytes(source, testsupport::AudioBytes("source"));
        std::vector<std::string> arguments = mp3;
        arguments.push_back(hanging.native());
        prooffixtures::Child first(prooffixtures::BatchPath(), arguments, {.timeout = 60s});
        ASSERT_TRUE(WaitFor([&] { return fs::exists(fs::path(hanging) += ".started"); }));
        fs::path live;
        for (const fs::directory_entry &entry : fs::directory_iterator(dir.path()))
            if (IsPartialName(entry.path()))
                live = entry.path();
        ASSERT_FALSE(live.empty());
        if (talking) {
            ASSERT_TRUE(WaitFor([&] { return LockedByAnyone(live); })) << "the first copy locks its partial";
        }
        Touch(dir / Stale); // as a killed program leaves it

        const prooffixtures::ChildResult second = run(dir / "b.wav");
        EXPECT_EQ(second.exitCode, 0) << second.standardError.constData();
        EXPECT_EQ(testsupport::ReadBytes(dir / "b.mp3"), testsupport::AudioBytes("source"));
        EXPECT_TRUE(fs::exists(live)) << "a running conversion's partial was removed";
        EXPECT_EQ(fs::exists(dir / Stale), !talking) << "talking: " << talking;

        ::kill(first.pid(), SIGKILL);
        first.wait();
        ASSERT_TRUE(WaitFor([&] { return !LockedByAnyone(live); }));
        const prooffixtures::ChildResult third = run(dir / "c.wav");
        EXPECT_EQ(third.exitCode, 0) << third.standardError.constData();
        EXPECT_FALSE(fs::exists(live)) << "the killed run's partial was left";
        EXPECT_FALSE(fs::exists(dir / Stale));
        EXPECT_EQ(testsupport::ReadBytes(dir / "c.mp3"), testsupport::AudioBytes("source"));
    }
    testsupport::RemoveFakeConverter();
}

} // namespace
