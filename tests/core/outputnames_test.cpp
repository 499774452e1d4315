/*
 * Tests how an output path is found for each source and when it is refused. Paths are first split
 * by FolderPart, NamePart and Extension under a Windows or POSIX rule. ResolveOutputPath then
 * places the output by destination mode (0 beside the source, 1 overwriting, 2 into a folder) and
 * adds the new-name prefix when the plain name is taken. DecideOutput adds a refusal reason on top
 * of that path, and PlanBatch applies it across a list, counting outputs of earlier sources as
 * taken. PrepareDestinationFolder is checked last.
 */
#include "batchsupport.h"
#include "failure.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "run/outputchecks.h"
#include "run/outputfolders.h"
#include "run/outputnames.h"
#include "run/plan.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

// NewNamePrefix held as std::string so the expected paths below can be built by concatenation.
const std::string Prefix(NewNamePrefix);

TEST(PathParts, SplitUnderEachRule)
{
    struct Case { PathRule rule; std::string path, folder, name, extension, asMp3; };
    // Under Windows both backslash and a drive colon end the folder, but a forward slash does not.
    // Under POSIX, backslash and colon belong to the name. The extension keeps its dot, a
    // leading-dot name is all extension ("/m/.hidden" becomes "/m/.mp3"), and a bare trailing dot
    // counts as the extension ".".
    const Case cases[] = {
        {PathRule::Windows, R"(C:\m\a.b.c.wav)", R"(C:\m\)", "a.b.c.wav", ".wav", R"(C:\m\a.b.c.mp3)"},
        {PathRule::Windows, R"(C:\x.y\song)", R"(C:\x.y\)", "song", "", R"(C:\x.y\song.mp3)"},
        {PathRule::Windows, "C:a.wav", "C:", "a.wav", ".wav", "C:a.mp3"},
        {PathRule::Windows, "a/b.wav", "", "a/b.wav", ".wav", "a/b.mp3"},
        {PathRule::Posix, "/m/a.b.c.wav", "/m/", "a.b.c.wav", ".wav", "/m/a.b.c.mp3"},
        {PathRule::Posix, "/x.y/song", "/x.y/", "song", "", "/x.y/song.mp3"},
        {PathRule::Posix, "/m/c:a\\b.wav", "/m/", "c:a\\b.wav", ".wav", "/m/c:a\\b.mp3"},
        {PathRule::Posix, "/m/.hidden", "/m/", ".hidden", ".hidden", "/m/.mp3"},
        {PathRule::Posix, "song.", "", "song.", ".", "song.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderPart(c.path, c.rule), c.folder);
        EXPECT_EQ(NamePart(c.path, c.rule), c.name);
        EXPECT_EQ(Extension(c.path, c.rule), c.extension);
        EXPECT_EQ(ChangeExtension(c.path, ".mp3", c.rule), c.asMp3);
    }
}

// One row of the ResolveOutputPath table: the source, a mode number cast to DestinationMode, the
// target folder, the wanted extension and the paths that answer as existing files.
struct ResolveCase
{
    const char *label;
    PathRule rule;
    std::string source;
    int mode;
    std::string folder;
    std::optional<std::string> extension; // nullopt: keep the source's
    std::set<std::string> files;          // paths where a file exists
    std::string expected;
};

class ResolveOutputPathTable : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveOutputPathTable, Resolves)
{
    const ResolveCase &c = GetParam();
    // The predicate answers only from the case's set, so these rows never look at the disk.
    const auto isFile = [&](std::string_view path) { return c.files.contains(std::string(path)); };
    EXPECT_EQ(ResolveOutputPath(c.source, DestinationMode(c.mode), c.folder, c.extension, c.rule, isFile), c.expected);
}

const std::string WinPrefixed = R"(C:\m\)" + Prefix;
const std::string OutPrefixed = R"(D:\out\)" + Prefix;

// The cases cover the following. A source kept in its own format under mode 0 counts as taken by
// itself and gets the prefix, while mode 1 returns the source itself. When the prefixed name is
// also taken ("folderBothTaken"), it is still returned and is not retried. A bare drive "D:" gains
// a backslash before the name.
INSTANTIATE_TEST_SUITE_P(Windows, ResolveOutputPathTable, testing::Values(
    ResolveCase{"free", PathRule::Windows, R"(C:\m\a.wav)", 0, "", ".mp3", {}, R"(C:\m\a.mp3)"},
    ResolveCase{"keepIsItself", PathRule::Windows, R"(C:\m\a.mp3)", 0, "", std::nullopt, {R"(C:\m\a.mp3)"}, WinPrefixed + "a.mp3"},
    ResolveCase{"overwriteIsItself", PathRule::Windows, R"(C:\m\a.mp3)", 1, "", std::nullopt, {R"(C:\m\a.mp3)"}, R"(C:\m\a.mp3)"},
    ResolveCase{"secondSameName", PathRule::Windows, R"(C:\m\a.ogg)", 0, "", ".mp3", {R"(C:\m\a.mp3)"}, WinPrefixed + "a.mp3"},
    ResolveCase{"secondOverwrites", PathRule::Windows, R"(C:\m\a.ogg)", 1, "", ".mp3", {R"(C:\m\a.mp3)"}, R"(C:\m\a.mp3)"},
    ResolveCase{"folder", PathRule::Windows, R"(C:\m\a.wav)", 2, R"(D:\out)", ".mp3", {}, R"(D:\out\a.mp3)"},
    ResolveCase{"folderTaken", PathRule::Windows, R"(C:\m\a.wav)", 2, R"(D:\out)", ".mp3", {R"(D:\out\a.mp3)"}, OutPrefixed + "a.mp3"},
    ResolveCase{"folderBothTaken", PathRule::Windows, R"(C:\m\a.wav)", 2, R"(D:\out)", ".mp3",
                {R"(D:\out\a.mp3)", OutPrefixed + "a.mp3"}, OutPrefixed + "a.mp3"},
    ResolveCase{"dots", PathRule::Windows, R"(C:\m\a.b.c.wav)", 0, "", ".mp3", {}, R"(C:\m\a.b.c.mp3)"},
    ResolveCase{"dottedFolder", PathRule::Windows, R"(C:\x.y\song)", 0, "", ".mp3", {}, R"(C:\x.y\song.mp3)"},
    ResolveCase{"noExtensionKept", PathRule::Windows, R"(C:\m\song)", 0, "", std::nullopt, {R"(C:\m\song)"}, WinPrefixed + "song"},
    ResolveCase{"driveRoot", PathRule::Windows, R"(C:\m\a.wav)", 2, "D:", ".mp3", {}, R"(D:\a.mp3)"},
    ResolveCase{"fourXm", PathRule::Windows, R"(C:\m\a.wav)", 0, "", ".4xm", {}, R"(C:\m\a.4xm)"}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.label); });

const std::string PosixPrefixed = "/m/" + Prefix;
const std::string PosixOutPrefixed = "/out/" + Prefix;

// The same cases under POSIX. The root folder "/" gives "/a.mp3" with no doubled slash, and "D:"
// in a file name stays part of the name.
INSTANTIATE_TEST_SUITE_P(Posix, ResolveOutputPathTable, testing::Values(
    ResolveCase{"free", PathRule::Posix, "/m/a.wav", 0, "", ".mp3", {}, "/m/a.mp3"},
    ResolveCase{"keepIsItself", PathRule::Posix, "/m/a.mp3", 0, "", std::nullopt, {"/m/a.mp3"}, PosixPrefixed + "a.mp3"},
    ResolveCase{"overwriteIsItself", PathRule::Posix, "/m/a.mp3", 1, "", std::nullopt, {"/m/a.mp3"}, "/m/a.mp3"},
    ResolveCase{"secondSameName", PathRule::Posix, "/m/a.ogg", 0, "", ".mp3", {"/m/a.mp3"}, PosixPrefixed + "a.mp3"},
    ResolveCase{"secondOverwrites", PathRule::Posix, "/m/a.ogg", 1, "", ".mp3", {"/m/a.mp3"}, "/m/a.mp3"},
    ResolveCase{"folder", PathRule::Posix, "/m/a.wav", 2, "/out", ".mp3", {}, "/out/a.mp3"},
    ResolveCase{"folderTaken", PathRule::Posix, "/m/a.wav", 2, "/out", ".mp3", {"/out/a.mp3"}, PosixOutPrefixed + "a.mp3"},
    ResolveCase{"folderBothTaken", PathRule::Posix, "/m/a.wav", 2, "/out", ".mp3",
                {"/out/a.mp3", PosixOutPrefixed + "a.mp3"}, PosixOutPrefixed + "a.mp3"},
    ResolveCase{"dots", PathRule::Posix, "/m/a.b.c.wav", 0, "", ".mp3", {}, "/m/a.b.c.mp3"},
    ResolveCase{"dottedFolder", PathRule::Posix, "/x.y/song", 0, "", ".mp3", {}, "/x.y/song.mp3"},
    ResolveCase{"noExtensionKept", PathRule::Posix, "/m/song", 0, "", std::nullopt, {"/m/song"}, PosixPrefixed + "song"},
    ResolveCase{"root", PathRule::Posix, "/m/a.wav", 2, "/", ".mp3", {}, "/a.mp3"},
    ResolveCase{"colonIsAName", PathRule::Posix, "/m/D:a.wav", 0, "", ".mp3", {}, "/m/D:a.mp3"}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.label); });

// The options the way a user leaves them: a destination mode and a format row.
void Choose(OptionSet &options, int mode, int format, const fs::path &folder = {})
{
    // The C1_02 row index is used directly as the destination mode number, which is why callers
    // pass DestinationMode values cast to int.
    options.C1_02.setItemIndex(mode);
    options.C3_01.setItemIndex(format);
    options.C1_03 = folder;
}


TEST(ResolveOutputPath, ReadsTheOptionsAndTheFileSystem)
{
    batchsupport::Folder dir;
    testsupport::WriteBytes(dir / "a.wav", "x");
    fs::create_directory(dir / "a.mp3");

    OptionSet options;
    Choose(options, 0, Mp3Row);
    // A directory holding the output's name does not make ResolveOutputPath use the prefix.
    EXPECT_EQ(ResolveOutputPath(options, dir / "a.wav", {}), dir / "a.mp3") << "a folder is not a taken name";

    // Format row 1 gives the ".4xm" extension.
    options.C3_01.setItemIndex(1);
    EXPECT_EQ(ResolveOutputPath(options, dir / "a.wav", {}), dir / "a.4xm");

    // With no rows chosen, the output keeps a.wav's own name, which the existing source takes, so
    // the prefix is added.
    OptionSet untouched; // no row chosen: mode 0, the source's extension
    EXPECT_EQ(ResolveOutputPath(untouched, dir / "a.wav", {}), dir / (Prefix + "a.wav"));
    EXPECT_EQ(OutputExtension(untouched), std::nullopt);
}

TEST(DecideOutput, RefusesTheSourceItselfAndATakenNewName)
{
    batchsupport::Folder dir;
    testsupport::WriteBytes(dir / "a.mp3", "x");
    OptionSet options;

    Choose(options, 1, KeepFormatRow);
    // Overwrite mode with the source's own format lands on the source itself, which is refused
    // rather than written over.
    OutputDecision decision = DecideOutput(options, dir / "a.mp3", {}, IsRegularFile);
    EXPECT_EQ(decision.output, dir / "a.mp3");
    EXPECT_EQ(decision.refusal, OutputIsSourceReason);

    Choose(options, 0, KeepFormatRow);
    decision = DecideOutput(options, dir / "a.mp3", {}, IsRegularFile);
    EXPECT_EQ(decision.output, dir / (Prefix + "a.mp3"));
    EXPECT_TRUE(decision.refusal.isEmpty());

    testsupport::WriteBytes(dir / (Prefix + "a.mp3"), "y");
    decision = DecideOutput(options, dir / "a.mp3", {}, IsRegularFile);
    EXPECT_EQ(decision.output, dir / (Prefix + "a.mp3"));
    EXPECT_EQ(decision.refusal, OutputNameTakenReason);

    // Into-folder mode aimed at the source's folder falls back to the prefixed name, which is
    // taken too.
    Choose(options, 2, KeepFormatRow, dir.path()); // the chosen folder is the source's own
    EXPECT_EQ(DecideOutput(options, dir / "a.mp3", {}, IsRegularFile).refusal, OutputNameTakenReason);
}

// In the mode that overwrites, an output planned before is refused instead.
TEST(PlanBatch, CountsEarlierOutputsAsTaken)
{
    batchsupport::Folder dir;
    const std::vector<fs::path> sources{dir / "a.flac", dir / "a.ogg", dir / "a.wav"};
    OptionSet options;

    Choose(options, 0, Mp3Row);
    // a.flac takes a.mp3, a.ogg takes the prefixed name, and a.wav has neither left, although none
    // of the three exists on disk.
    std::vector<PlannedConversion> plan = PlanBatch(options, sources);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].output, dir / "a.mp3");
    EXPECT_TRUE(plan[0].refusal.isEmpty());
    EXPECT_EQ(plan[1].output, dir / (Prefix + "a.mp3"));
    EXPECT_TRUE(plan[1].refusal.isEmpty());
    EXPECT_EQ(plan[2].refusal, OutputNameTakenReason);
    // Each planned entry carries the same command line BuildCommandLine gives for that source and
    // output.
    EXPECT_EQ(plan[1].commandLine.text(),
              BuildCommandLine(options, sources[1], plan[1].output).text());
    EXPECT_TRUE(fs::is_empty(dir.path())) << "planning writes nothing";

    // In overwrite mode every source aims at a.mp3; only the first keeps it, and later ones are
    // refused.
    Choose(options, 1, Mp3Row);
    plan = PlanBatch(options, sources);
    for (const PlannedConversion &entry : plan)
        EXPECT_EQ(entry.output, dir / "a.mp3");
    EXPECT_TRUE(plan[0].refusal.isEmpty());
    EXPECT_EQ(plan[1].refusal, OutputOfEarlierSourceReason);
    EXPECT_EQ(plan[2].refusal, OutputOfEarlierSourceReason);
}

// Whatever holds the output's name, unless it is a folder, makes the new
// name apply; an output that cannot be made at all is refused before any
// conversion, by the run and the dry run alike.
TEST(DecideOutput, NamesHeldByOtherThingsAndOutputsThatCannotBeMade)
{
    batchsupport::Folder dir;
    // Binding a Unix socket leaves a socket file at the path after close; strncpy leaves room for
    // the terminating zero in sun_path.
    const auto makeSocket = [](const fs::path &at) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(socket);
    };
    struct Case
    {
        const char *what;
        std::function<void(const fs::path &)> make; // makes what lies at the output's name
        bool prefixed;
        QString refusal;
    };
    // A dangling link, a fifo and a socket each hold the name, so the prefix applies with no
    // refusal. A folder, or a link resolving to one, keeps the plain name but is refused.
    const Case cases[] = {
        {"dangling link", [](const fs::path &at) { fs::create_symlink("nowhere", at); }, true, {}},
        {"fifo", [](const fs::path &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, true, {}},
        {"socket", makeSocket, true, {}},
        {"folder", [](const fs::path &at) { fs::create_directory(at); }, false, OutputIsFolderReason},
        {"link to a folder", [&](const fs::path &at) { fs::create_symlink(dir.path(), at); }, false, OutputIsFolderReason},
    };
    OptionSet options;
    Choose(options, 0, Mp3Row);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / c.what;
        fs::create_directory(folder);
        c.make(folder / "a.mp3");
        // IsTakenName is the predicate that counts these non-regular entries, unlike IsRegularFile
        // above.
        const OutputDecision decision = DecideOutput(options, folder / "a.wav", {}, IsTakenName);
        EXPECT_EQ(decision.output, folder / ((c.prefixed ? Prefix : "") + "a.mp3"));
        EXPECT_EQ(decision.refusal, c.refusal);
        // PlanBatch must reach the same output and refusal as DecideOutput for a one-source list.
        const std::vector<PlannedConversion> plan = PlanBatch(options, {folder / "a.wav"});
        EXPECT_EQ(plan[0].output, decision.output);
        EXPECT_EQ(plan[0].refusal, decision.refusal);
    }

    testsupport::WriteBytes(dir / "file", "x");
    // A destination folder below a regular file cannot be made and is refused.
    Choose(options, 2, Mp3Row, dir / "file" / "out");
    EXPECT_EQ(DecideOutput(options, dir / "a.wav", {}, IsTakenName).refusal, OutputFolderBlockedReason);
    // Folders that do not exist yet are not refused.
    Choose(options, 2, Mp3Row, dir / "not yet" / "made");
    EXPECT_TRUE(DecideOutput(options, dir / "a.wav", {}, IsTakenName).refusal.isEmpty()) << "a folder the run will make";

    const std::string longStem(252, 'x'); // with ".mp3" one byte more than a name may have
    Choose(options, 0, Mp3Row);
    EXPECT_EQ(DecideOutput(options, dir / (longStem + ".w"), {}, IsTakenName).refusal, OutputNameTooLongReason);
    // One character shorter, 251 plus ".mp3", makes 255 bytes, which passes.
    EXPECT_TRUE(DecideOutput(options, dir / (longStem.substr(1) + ".w"), {}, IsTakenName).refusal.isEmpty());
    // The output's name fits, the hidden file the converter writes first would not.
    Choose(options, 2, KeepFormatRow, dir / "out");
    // The kept name "a." plus 240 bytes is 242 bytes and fits on its own.
    EXPECT_EQ(DecideOutput(options, dir / ("a." + std::string(240, 'e')), {}, IsTakenName).refusal, OutputNameTooLongReason);
}

// Two spellings of one folder claim the same output.
TEST(PlanBatch, TakenNamesAreDecidedByTheFileNotItsSpelling)
{
    batchsupport::Folder dir;
    fs::create_directory(dir / "pl");
    // The "linked" symlink makes a second spelling of the pl folder.
    fs::create_directory_symlink(dir / "pl", dir / "linked");
    const fs::path workingFolder = fs::current_path();
    // The working folder is switched so the relative "pl/a.wav" resolves inside dir.
    fs::current_path(dir.path());
    OptionSet options;
    Choose(options, 0, Mp3Row);
    const std::vector<PlannedConversion> plan
        = PlanBatch(options, {"pl/a.wav", dir / "pl" / "." / "a.ogg", dir / "linked" / "a.flac"});
    // Restored before any ASSERT can return early, so later tests do not run in dir.
    fs::current_path(workingFolder);
    ASSERT_EQ(plan.size(), 3u);
    // Outputs keep the source's own spelling, whether relative or with a "." component.
    EXPECT_EQ(plan[0].output, fs::path("pl/a.mp3"));
    EXPECT_EQ(plan[1].output, dir / "pl" / "." / (Prefix + "a.mp3"));
    EXPECT_TRUE(plan[1].refusal.isEmpty());
    // The third source, reached through the link, finds both names already planned for the same
    // folder.
    EXPECT_EQ(plan[2].refusal, OutputNameTakenReason);
}

// A long list is decided in parts side by side: a name an earlier source's
// output took, in another part or an earlier stretch of the list, still
// counts as taken, as one by one.
TEST(PlanBatch, ALongListDecidesAsOneByOne)
{
    batchsupport::Folder dir;
    constexpr int songs = 6000; // three sources each: more than one stretch, each in parts
    std::vector<fs::path> sources;
    // All flac sources come first, then ogg, then wav, so one song's three sources lie 6000
    // entries apart.
    for (const char *extension : {".flac", ".ogg", ".wav"})
        for (int song = 0; song < songs; ++song)
            sources.push_back(dir / ("s" + std::to_string(song) + extension));
    // A pre-existing s7.mp3 makes song 7's flac take the prefixed name and leaves its ogg no name
    // at all.
    testsupport::WriteBytes(dir / "s7.mp3", "not ours");
    OptionSet options;
    Choose(options, 0, Mp3Row);
    std::vector<PlannedConversion> plan = PlanBatch(options, sources);
    ASSERT_EQ(plan.size(), sources.size());
    for (int song = 0; song < songs; ++song) {
        SCOPED_TRACE(song);
        const std::string mp3 = "s" + std::to_string(song) + ".mp3";
        const PlannedConversion &flac = plan[song], &ogg = plan[songs + song], &wav = plan[2 * songs + song];
        EXPECT_EQ(flac.output, dir / (song == 7 ? Prefix + mp3 : mp3));
        EXPECT_TRUE(flac.refusal.isEmpty());
        if (song == 7) {
            EXPECT_EQ(ogg.refusal, OutputNameTakenReason);
        } else {
            EXPECT_EQ(ogg.output, dir / (Prefix + mp3));
            EXPECT_TRUE(ogg.refusal.isEmpty());
        }
        EXPECT_EQ(wav.refusal, OutputNameTakenReason);
    }

    Choose(options, 1, Mp3Row);
    plan = PlanBatch(options, sources);
    // In overwrite mode the first 6000 entries (the flac sources) are accepted and every later one
    // is refused.
    for (std::size_t at = 0; at < plan.size(); ++at)
        ASSERT_EQ(plan[at].refusal, at < songs ? QString() : OutputOfEarlierSourceReason) << at;
}

TEST(PrepareDestinationFolder, MakesTheFolderOnlyInFolderModes)
{
    batchsupport::Folder dir;
    OptionSet options;
    // Both folder modes must create a folder two levels deep and accept it when it already exists.
    for (const int mode : {int(DestinationMode::IntoFolder), int(DestinationMode::IntoFolderTree)}) {
        SCOPED_TRACE(mode);
        const fs::path folder = dir / std::to_string(mode) / "deeper";
        Choose(options, mode, Mp3Row, folder);
        PrepareDestinationFolder(options);
        EXPECT_TRUE(fs::is_directory(folder));
        PrepareDestinationFolder(options); // an existing folder is fine

        options.C1_03.clear();
        // An empty folder option in a folder mode throws Failure.
        EXPECT_THROW(PrepareDestinationFolder(options), Failure);
    }
    // C1_03 is still empty here; mode 0 and no chosen mode need no folder, so neither throws.
    options.C1_02.setItemIndex(0);
    EXPECT_NO_THROW(PrepareDestinationFolder(options));
    options.C1_02.setItemIndex(-1);
    EXPECT_NO_THROW(PrepareDestinationFolder(options));
}

} // namespace
