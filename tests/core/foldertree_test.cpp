// Destination mode 3: the outputs keep the folders of their sources below
// the deepest folder that holds the whole list.

#include "batchsupport.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/batchrun.h"
#include "run/outputchecks.h"
#include "run/outputnames.h"
#include "run/plan.h"
#include "sources/sourceintake.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <unistd.h>

using namespace sorvane;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

// Kept as a std::string so it can be joined to file names below.
const std::string Prefix(NewNamePrefix);

void ChooseFolderTree(OptionSet &options, const fs::path &destination)
{
    // Into the tree below C1_03, as MP3.
    options.C1_02.setItemIndex(int(DestinationMode::IntoFolderTree));
    options.C3_01.setItemIndex(Mp3Row);
    options.C1_03 = destination;
}

// Tiny WAVs at `files` (with their folders), copies of one tone made once.
void MakeTones(const std::vector<fs::path> &files)
{
    // Static, so the tone is made once for all the tests and its folder lasts until the program
    // ends; copy_file throws if a file is already where a copy should go, so each path must be
    // new.
    static const Folder toneFolder;
    const fs::path tone = toneFolder / "tone.wav";
    if (!fs::exists(tone))
        testsupport::MakeTone(tone, 0.1);
    for (const fs::path &file : files) {
        fs::create_directories(file.parent_path());
        fs::copy_file(tone, file);
    }
}

// Every file and folder below `folder`, relative to it; folders end in "/".
std::set<std::string> Tree(const fs::path &folder)
{
    std::set<std::string> entries;
    std::error_code error;
    // The error_code form gives an empty set for a folder that does not exist, where "a plan makes
    // nothing" expects just that.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder, error))
        entries.insert(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
    return entries;
}

// The files and every folder above them.
std::set<std::string> WithFolders(const std::set<std::string> &files)
{
    std::set<std::string> entries;
    for (const std::string &file : files) {
        entries.insert(file);
        // "A/1/x.mp3" adds "A/1/" and "A/"; an entry already ending in "/", as "Kept/", adds
        // itself once more, which the set keeps once.
        for (fs::path folder = fs::path(file).parent_path(); !folder.empty(); folder = folder.parent_path())
            entries.insert(folder.string() + "/");
    }
    return entries;
}

// Runs the code in `folder` as the working folder.
class WorkingFolder
{
public:
    // Restored on destruction, so an ASSERT that returns early still leaves the working folder as
    // it was.
    explicit WorkingFolder(const fs::path &folder) : m_saved(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

TEST(CommonSourceFolder, IsTheDeepestFolderOfEverySourceByItsSpelling)
{
    struct Case { std::vector<fs::path> sources; fs::path expected; };
    // Folders are compared by their spelling once "." and ".." are resolved and double slashes are
    // merged, not by what links lead to; a list with no source gives an empty path.
    const Case cases[] = {
        {{}, {}},
        {{"/m/lib/A/1/x.flac"}, "/m/lib/A/1"},
        {{"/m/lib/A/1/x.flac", "/m/lib/B/y.wav"}, "/m/lib"},
        {{"/m/lib/B/y.wav", "/m/lib/A/1/x.flac", "/m/lib/A/z.wav"}, "/m/lib"},
        {{"/m/lib/Ab/x.wav", "/m/lib/A/y.wav"}, "/m/lib"}, // whole names, not a common beginning
        {{"/m/a/../b/./x.wav", "/m/b/c/y.wav"}, "/m/b"},
        {{"/m//b/x.wav", "/m/b/y.wav"}, "/m/b"},
        {{"/x.wav", "/m/y.wav"}, "/"},
        {{"/m/\x89\xb9/a.wav", "/m/\x89\xb9/b/c.wav"}, "/m/\x89\xb9"}, // not UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sources.empty() ? std::string() : c.sources.front().string());
        EXPECT_EQ(CommonSourceFolder(c.sources), c.expected);
    }
}

struct TreeCase
{
    const char *label;
    std::vector<std::string> files;  // tiny WAVs made below the temporary folder
    std::vector<std::string> drops;  // taken as dropped: "/..." below the temporary folder, others in `workingFolder`
    std::string workingFolder;       // below the temporary folder
    std::string destination;         // C1_03: "/..." below the temporary folder, others in `workingFolder`
    std::set<std::string> expected;  // the files then below the destination
};

void PrintTo(const TreeCase &c, std::ostream *os)
{
    *os << c.label;
}

class KeepsTheSourceTree : public testing::TestWithParam<TreeCase> {};

// The plan shows the outputs and makes nothing; the run converts into exactly
// those outputs, with no folder but the ones they need.
TEST_P(KeepsTheSourceTree, PlanAndRunGiveTheExpectedTree)
{
    const TreeCase &c = GetParam();
    Folder dir;
    std::vector<fs::path> files;
    for (const std::string &file : c.files)
        files.push_back(dir / file);
    MakeTones(files);
    // Only the spellingsAndLinks case has "elsewhere"; lib/linked then leads to it, so z.wav is
    // reached through lib and its output keeps "linked/".
    if (fs::exists(dir / "elsewhere"))
        fs::create_directory_symlink(dir / "elsewhere", dir / "lib" / "linked");
    fs::create_directories(dir / c.workingFolder);
    // Set after the tones are made, so relative drops and destinations are taken from the case's
    // working folder.
    const WorkingFolder working(dir / c.workingFolder);
    // "/lib" becomes the temporary folder's "lib"; "lib" stays relative to the working folder.
    const auto place = [&](const std::string &path) { return path.starts_with('/') ? dir.path() / path.substr(1) : fs::path(path); };

    std::vector<fs::path> sources;
    for (const std::string &drop : c.drops)
        for (fs::path &source : TakeSourcePath(place(drop)))
            sources.push_back(std::move(source));
    const fs::path destination = place(c.destination);
    OptionSet options;
    ChooseFolderTree(options, destination);

    std::set<fs::path> planned;
    for (const PlannedConversion &plan : PlanBatch(options, sources)) {
        EXPECT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
        planned.insert(plan.output);
    }
    // Planning must not make the destination or any folder in it.
    EXPECT_FALSE(fs::exists(destination)) << "a plan makes nothing";

    BatchRun run(options, sources, 2);
    std::set<fs::path> outputs;
    QObject::connect(&run, &BatchRun::sourceEnded,
                     [&](int, const ConversionResult &result) { outputs.insert(result.output); });
    const BatchReport report = RunToEnd(run);
    // In twoDroppedFolders the Pop folder is not dropped, so two files convert, below "Rock/" and
    // "Jazz/Live/".
    EXPECT_EQ(report.converted, int(c.expected.size()));
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(outputs, planned);
    // The exact tree, with no folder beyond those the outputs need.
    EXPECT_EQ(Tree(destination), WithFolders(c.expected));
}

// In relativeBesideAbsolute the deepest common folder is the temporary folder, so the outputs keep
// "here/" and "other/"; in relativeFiles "../out" from "work" is the temporary folder's "out".
INSTANTIATE_TEST_SUITE_P(Trees, KeepsTheSourceTree, testing::Values(
    TreeCase{"nestedAlbums",
             {"lib/Artist/Album 1/01 Intro.wav", "lib/Artist/Album 1/02 Song.wav", "lib/Artist/Album 2/01 Intro.wav",
              "lib/Various/01 Intro.wav"},
             {"/lib"}, "", "/out",
             {"Artist/Album 1/01 Intro.mp3", "Artist/Album 1/02 Song.mp3", "Artist/Album 2/01 Intro.mp3",
              "Various/01 Intro.mp3"}},
    TreeCase{"sameNameInManyFolders",
             {"lib/x.wav", "lib/a/x.wav", "lib/b/x.wav", "lib/b/c/x.wav"},
             {"/lib"}, "", "/out",
             {"x.mp3", "a/x.mp3", "b/x.mp3", "b/c/x.mp3"}},
    TreeCase{"oneSource", {"lib/A/1/x.wav"}, {"/lib/A/1/x.wav"}, "", "/out", {"x.mp3"}},
    TreeCase{"oneFolderDropped", {"lib/A/1/x.wav", "lib/A/1/y.wav"}, {"/lib/A"}, "", "/out", {"x.mp3", "y.mp3"}},
    TreeCase{"twoDroppedFolders",
             {"lib/Rock/a.wav", "lib/Jazz/Live/b.wav", "lib/Pop/c.wav"},
             {"/lib/Rock", "/lib/Jazz"}, "", "/out",
             {"Rock/a.mp3", "Jazz/Live/b.mp3"}},
    TreeCase{"filesFromTwoFolders",
             {"m/lib/A/1/x.wav", "m/lib/B/y.wav"},
             {"/m/lib/A/1/x.wav", "/m/lib/B/y.wav"}, "", "/out",
             {"A/1/x.mp3", "B/y.mp3"}},
    TreeCase{"relativeFolder",
             {"work/lib/A/x.wav", "work/lib/B/y.wav"},
             {"lib"}, "work", "out",
             {"A/x.mp3", "B/y.mp3"}},
    TreeCase{"relativeFiles",
             {"work/lib/A/x.wav", "work/lib/B/y.wav"},
             {"lib/A/x.wav", "./lib/B/y.wav"}, "work", "../out",
             {"A/x.mp3", "B/y.mp3"}},
    TreeCase{"relativeBesideAbsolute",
             {"here/a.wav", "other/b.wav"},
             {"a.wav", "/other/b.wav"}, "here", "/out",
             {"here/a.mp3", "other/b.mp3"}},
    TreeCase{"spellingsAndLinks",
             {"lib/A/x.wav", "lib/B/y.wav", "elsewhere/z.wav"},
             {"/lib/A/./x.wav", "/lib/B/../B/y.wav", "/lib/linked/z.wav"}, "", "/out",
             {"A/x.mp3", "B/y.mp3", "linked/z.mp3"}}),
    [](const testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.label); });

// Inside its folder an output follows the rules of the chosen-folder mode:
// a taken name gets the prefix, a taken prefixed name refuses the source,
// nothing is overwritten, and two sources wanting one name get one each.
TEST(FolderTree, TakenNamesInsideASubfolder)
{
    Folder dir;
    // x.flac and x.wav both want A/x.mp3: the first in the list gets it and the second gets the
    // prefix; B and C already hold outputs.
    const std::vector<fs::path> sources{dir / "lib/A/x.flac", dir / "lib/A/x.wav", dir / "lib/B/y.wav",
                                        dir / "lib/C/z.wav"};
    MakeTones(sources);
    const fs::path out = dir / "out";
    fs::create_directories(out / "B");
    fs::create_directories(out / "C");
    testsupport::WriteBytes(out / "B/y.mp3", "older y");
    testsupport::WriteBytes(out / "C/z.mp3", "older z");
    testsupport::WriteBytes(out / "C" / (Prefix + "z.mp3"), "older prefixed z");
    OptionSet options;
    ChooseFolderTree(options, out);

    BatchRun run(options, sources, 2);
    std::vector<ConversionResult> results(sources.size());
    QObject::connect(&run, &BatchRun::sourceEnded,
                     [&](int index, const ConversionResult &result) { results[index] = result; });
    const BatchReport report = RunToEnd(run);

    // Three of four: z.wav is refused because both C/z.mp3 and its prefixed name exist.
    EXPECT_EQ(report.converted, 3);
    EXPECT_EQ(results[0].output, out / "A/x.mp3");
    EXPECT_EQ(results[1].output, out / "A" / (Prefix + "x.mp3"));
    EXPECT_EQ(results[2].output, out / "B" / (Prefix + "y.mp3"));
    EXPECT_EQ(results[3].outcome, ConversionOutcome::Failed);
    EXPECT_EQ(results[3].reason, OutputNameTakenReason);
    // Taken names are never overwritten.
    EXPECT_EQ(testsupport::ReadBytes(out / "B/y.mp3"), "older y");
    EXPECT_EQ(testsupport::ReadBytes(out / "C/z.mp3"), "older z");
    EXPECT_EQ(testsupport::ReadBytes(out / "C" / (Prefix + "z.mp3")), "older prefixed z");
    EXPECT_EQ(Tree(out), WithFolders({"A/x.mp3", "A/" + Prefix + "x.mp3", "B/y.mp3", "B/" + Prefix + "y.mp3",
                                      "C/z.mp3", "C/" + Prefix + "z.mp3"}));
}

// The run makes a folder only for a source about to be converted into it,
// and takes away those it made when no output landed there; a folder that
// cannot be made fails only its sources.
TEST(FolderTree, MakesOnlyTheFoldersItsOutputsNeed)
{
    Folder dir;
    MakeTones({dir / "lib/A/a.wav", dir / "lib/Blocked/b.wav", dir / "lib/Locked/Deeper/c.wav"});
    // A file named Blocked stands where that output folder would go, and Locked can be read and
    // entered but not written.
    fs::create_directories(dir / "lib/Scans/Back");
    // This source fails, so the Scans/Back folder made for it is taken away again and is absent
    // from the expected tree.
    testsupport::WriteBytes(dir / "lib/Scans/Back/cover.wav", "not a sound"); // the converter fails on it
    const fs::path out = dir / "out";
    fs::create_directories(out / "Kept");
    fs::create_directories(out / "Locked");
    testsupport::WriteBytes(out / "Blocked", "a file where a folder would go");
    fs::permissions(out / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root can write into Locked whatever its permissions, and then c.wav converts into
    // Locked/Deeper.
    const bool lockedHolds = ::access((out / "Locked").c_str(), W_OK) != 0; // not for root
    OptionSet options;
    ChooseFolderTree(options, out);

    const std::vector<fs::path> sources = TakeSourcePath(dir / "lib");
    BatchRun run(options, sources);
    std::map<std::string, ConversionResult> results;
    QObject::connect(&run, &BatchRun::sourceEnded, [&](int index, const ConversionResult &result) {
        results[sources[index].filename().string()] = result;
    });
    RunToEnd(run);
    // Write permission is given back right after the run, before any check can stop the test.
    fs::permissions(out / "Locked", fs::perms::owner_all);

    EXPECT_EQ(results["a.wav"].outcome, ConversionOutcome::Converted);
    EXPECT_EQ(results["cover.wav"].outcome, ConversionOutcome::Failed);
    EXPECT_EQ(results["b.wav"].reason, OutputFolderBlockedReason);
    // Kept stays, though empty, since the run did not make it; Blocked stays a file.
    std::set<std::string> expected{"A/a.mp3", "Kept/", "Blocked"};
    if (lockedHolds) {
        EXPECT_TRUE(results["c.wav"].reason.startsWith(OutputFolderNotMadeReason)) << results["c.wav"].reason.toStdString();
        expected.insert("Locked/");
    } else {
        expected.insert("Locked/Deeper/c.mp3");
    }
    EXPECT_EQ(Tree(out), WithFolders(expected));
}

// The headless front end takes the mode from --set and from the settings
// file; its dry run prints the tree's outputs and makes nothing.
TEST(FolderTree, BatchFrontEnd)
{
    Folder dir;
    MakeTones({dir / "lib/A/1/x.wav", dir / "lib/B/y.wav"});
    const fs::path out = dir / "out";
    const std::string settings = (dir / "settings.ini").native();
    testsupport::WriteBytes(dir / "settings.ini", "[SET1]\nC1_02=3\nC1_03=" + PathBytes(out) + "\n[SET3]\nC3_01=13\n");

    const prooffixtures::ChildResult plan = prooffixtures::RunChild(
        prooffixtures::BatchPath(),
        {"--settings", settings, "--set", "C1_02=0", "--set", "C1_02=3", "--dry-run", (dir / "lib").native()});
    EXPECT_EQ(plan.exitCode, 0) << plan.standardError.constData();
    // One line for each source, each ending with its output path in double quotes.
    const QList<QByteArray> lines = plan.standardOutput.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" \"" + PathBytes(out / "A/1/x.mp3") + '"')) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(" \"" + PathBytes(out / "B/y.mp3") + '"')) << lines[1].constData();
    EXPECT_FALSE(fs::exists(out));

    const prooffixtures::ChildResult converted
        = prooffixtures::RunChild(prooffixtures::BatchPath(), {"--settings", settings, (dir / "lib").native()});
    EXPECT_EQ(converted.exitCode, 0) << converted.standardError.constData();
    // The real run prints each output after a tab, on its own line.
    EXPECT_TRUE(converted.standardOutput.contains("\t" + PathBytes(out / "A/1/x.mp3") + "\n"));
    EXPECT_EQ(Tree(out), WithFolders({"A/1/x.mp3", "B/y.mp3"}));
}

} // namespace
