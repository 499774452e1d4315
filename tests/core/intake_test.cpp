#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "sources/sourceintake.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

const QString EndText = QStringLiteral("変換処理は終了しました。");

// An empty file; std::ofstream takes any bytes as a name.
fs::path Touch(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    std::ofstream{file};
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    return file;
}

class Intake : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // QTemporaryDir cannot see names that are not UTF-8, so it could not remove them.
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    const fs::path &root() const { return m_root; }

    QTemporaryDir m_dir;
    fs::path m_root = PathFromQt(m_dir.path());
    SourceIntake intake;
};

// Runs the test body in `folder` as the current directory.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const fs::path &folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~CurrentDirectory() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

TEST_F(Intake, StartsEmptyWithTheDropPromptAndGoDisabled)
{
    EXPECT_EQ(intake.sources().count(), 0);
    EXPECT_EQ(intake.prompt(), DropPrompt());
    EXPECT_FALSE(intake.goEnabled());
    EXPECT_EQ(DropPrompt(), QStringLiteral("変換元の音声/動画ファイル or フォルダをドロップしてください。"));
    EXPECT_EQ(GoPrompt(), QStringLiteral("Ｇｏ！ボタンで変換処理を開始します。"));
}

TEST_F(Intake, FilesAreSortedWhateverTheOrderTaken)
{
    std::vector<fs::path> files{Touch(root() / "b.mp3"), Touch(root() / "C.flac"), Touch(root() / "a.wav")};
    std::vector<fs::path> expected{files[2], files[0], files[1]};
    std::sort(files.begin(), files.end());
    do {
        SourceIntake fresh;
        fresh.takePaths(files);
        ASSERT_EQ(fresh.sources().paths(), expected);
    } while (std::next_permutation(files.begin(), files.end()));
}

TEST_F(Intake, TheSameFileTakenTwiceStandsTwice)
{
    const fs::path file = Touch(root() / "a.wav");
    intake.takePaths({file});
    intake.takePaths({file});
    EXPECT_EQ(intake.sources().paths(), (std::vector{file, file}));
}

TEST_F(Intake, FolderGivesEveryFileBelowItWithFullPathsInOrder)
{
    const fs::path folder = root() / "music";
    const std::vector<fs::path> expected{Touch(folder / "A.wav"), Touch(folder / "b.mp3"), Touch(folder / "x/c.ogg")};
    QSignalSpy prompts(&intake, &SourceIntake::promptChanged);
    QSignalSpy goStates(&intake, &SourceIntake::goEnabledChanged);

    intake.takePaths({folder});
    EXPECT_EQ(intake.sources().paths(), expected);
    EXPECT_EQ(intake.prompt(), GoPrompt());
    EXPECT_TRUE(intake.goEnabled());
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_EQ(prompts[0][0].toString(), GoPrompt());
    ASSERT_EQ(goStates.count(), 1);
    EXPECT_TRUE(goStates[0][0].toBool());
}

TEST_F(Intake, HiddenFilesAndFilesInHiddenFoldersAreTaken)
{
    const std::vector<fs::path> expected{Touch(root() / ".cache/thumbs.db"), Touch(root() / ".directory"),
                                         Touch(root() / "song.mp3")};
    intake.takePaths({root()});
    EXPECT_EQ(intake.sources().paths(), expected);
}

TEST_F(Intake, TrailingSlashNamesTheFolder)
{
    const fs::path file = Touch(root() / "music/a.wav");
    intake.takePaths({PathFromBytes(PathBytes(root() / "music") + "/")});
    EXPECT_EQ(intake.sources().paths(), (std::vector{file}));
}

// Nothing found: the list, the prompt and Go stay as they were while the list
// is empty; once it holds sources, any take puts up the Go prompt again.
TEST_F(Intake, TakeThatAddsNothing)
{
    fs::create_directories(root() / "empty/sub");
    const std::vector<fs::path> nothing{root() / "empty", root() / "missing.wav", PathFromBytes("")};
    QSignalSpy prompts(&intake, &SourceIntake::promptChanged);
    QSignalSpy goStates(&intake, &SourceIntake::goEnabledChanged);

    intake.takePaths(nothing);
    EXPECT_EQ(intake.sources().count(), 0);
    EXPECT_EQ(intake.prompt(), DropPrompt());
    EXPECT_FALSE(intake.goEnabled());
    EXPECT_EQ(prompts.count() + goStates.count(), 0);

    intake.takePaths({Touch(root() / "a.wav")});
    intake.setPrompt(EndText);
    intake.takePaths(nothing);
    EXPECT_EQ(intake.sources().count(), 1);
    EXPECT_EQ(intake.prompt(), GoPrompt());
    EXPECT_TRUE(intake.goEnabled());
}

TEST_F(Intake, PathNamingNothingIsPassedOverAndTheRestTaken)
{
    const fs::path a = Touch(root() / "a.wav");
    const fs::path b = Touch(root() / "b.wav");
    intake.takePaths({a, root() / "gone.wav", root() / "gone/", b});
    EXPECT_EQ(intake.sources().paths(), (std::vector{a, b}));
}

// The system reads a path only up to a NUL byte in it: "d\0x" would be
// searched as "d" and give "d\0x/a.wav", and a folder with a subfolder
// would be searched below itself for ever. Such a path gives nothing,
// however it comes: from a list, a dropped URL, or straight to the search.
TEST_F(Intake, APathHoldingNulGivesNothing)
{
    const fs::path file = Touch(root() / "d" / "a.wav");
    const auto nulAfter = [](const fs::path &path) { return PathFromByteString(path.native() + std::string(1, '\0') + "x"); };
    const std::vector<fs::path> paths{nulAfter(root() / "d"), nulAfter(file), root() / "d"};

    const TakenPaths taken = TakeSourcePaths(paths);
    EXPECT_EQ(taken.files, (std::vector{file}));
    ASSERT_EQ(taken.reports.size(), 2u);
    EXPECT_EQ(taken.reports[0].path, paths[0]);
    EXPECT_EQ(taken.reports[1].path, paths[1]);
    EXPECT_FALSE(taken.reports[0].gaveFiles || taken.reports[1].gaveFiles);

    const QUrl dropped(QUrl::fromLocalFile(QtPath(root() / "d")).toString() + QStringLiteral("%00x"));
    ASSERT_EQ(PathsFromUrls({dropped}), (std::vector{paths[0]}));
    intake.takePaths(PathsFromUrls({dropped}));
    EXPECT_EQ(intake.sources().count(), 0);
    EXPECT_TRUE(SearchFolder(paths[0]).empty());
}

// A long list is taken in parts side by side: what it gives, and the paths
// that gave nothing, come in the order of the list, as one by one.
TEST_F(Intake, LongListsGiveWhatTheirPathsGiveInOrder)
{
    for (int index = 0; index < 30; ++index)
        Touch(root() / ("folder " + std::to_string(index % 3)) / (std::to_string(index) + ".wav"));
    std::minstd_rand choose; // the same list every time, with no period to hide a misplaced part
    std::vector<fs::path> paths;
    while (paths.size() < 12000) {
        const fs::path folder = root() / ("folder " + std::to_string(choose() % 3));
        const unsigned kind = choose() % 5;
        paths.push_back(kind == 0   ? folder
                        : kind == 1 ? folder / "gone.wav"
                                    : folder / (std::to_string(choose() % 30) + ".wav"));
    }
    std::vector<fs::path> expectedFiles;
    std::vector<fs::path> expectedNothing;
    for (const fs::path &path : paths) {
        const std::vector<fs::path> files = TakeSourcePath(path);
        expectedFiles.insert(expectedFiles.end(), files.begin(), files.end());
        if (files.empty())
            expectedNothing.push_back(path);
    }

    const TakenPaths taken = TakeSourcePaths(paths);
    EXPECT_EQ(taken.files, expectedFiles);
    std::vector<fs::path> gaveNothing;
    for (const PathReport &report : taken.reports) {
        EXPECT_FALSE(report.gaveFiles);
        gaveNothing.push_back(report.path);
    }
    EXPECT_EQ(gaveNothing, expectedNothing);
}

// A list of paths, short or long (made in parts), gives each entry's bytes
// as they stand, empty entries passed over, the last one with or without its end.
TEST(PathsFromList, GivesEachEntryByteExactInOrder)
{
    for (const std::size_t count : {std::size_t(3), std::size_t(20000)}) {
        std::vector<fs::path> expected;
        QByteArray lines;
        QByteArray nulls;
        for (std::size_t index = 0; index < count; ++index) {
            const std::string name = (index % 2 ? " lead\tand trail \x89\xb9 " : "dir/-dash ") + std::to_string(index);
            expected.emplace_back(name);
            lines += QByteArray::fromStdString(name) + (index % 7 ? "\n" : "\n\n");
            nulls += QByteArray::fromStdString(name) + (index % 7 ? QByteArray(1, '\0') : QByteArray(2, '\0'));
        }
        lines.chop(1);
        EXPECT_EQ(PathsFromList(lines, '\n'), expected);
        EXPECT_EQ(PathsFromList(nulls, '\0'), expected);
    }
}

TEST_F(Intake, RelativeFolderGivesAbsolutePathsAndRelativeFileStaysRelative)
{
    Touch(root() / "music/a.wav");
    Touch(root() / "b.wav");
    CurrentDirectory here(root());
    intake.takePaths({"music", "b.wav"});
    EXPECT_EQ(intake.sources().paths(), (std::vector<fs::path>{root() / "music/a.wav", "b.wav"}));

    CurrentDirectory inside(root() / "music");
    SourceIntake dot;
    dot.takePaths({"."});
    EXPECT_EQ(dot.sources().paths(), (std::vector{root() / "music/a.wav"}));
}

TEST_F(Intake, ClearingEmptiesTheListAndRestoresTheStart)
{
    intake.clear();
    EXPECT_EQ(intake.prompt(), DropPrompt());
    EXPECT_FALSE(intake.goEnabled());

    intake.takePaths({Touch(root() / "a.wav")});
    intake.setPrompt(EndText);
    QSignalSpy prompts(&intake, &SourceIntake::promptChanged);
    QSignalSpy goStates(&intake, &SourceIntake::goEnabledChanged);
    intake.clear();
    EXPECT_EQ(intake.sources().count(), 0);
    EXPECT_EQ(intake.prompt(), DropPrompt());
    EXPECT_FALSE(intake.goEnabled());
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_EQ(goStates.count(), 1);
}

// Only regular files become sources: reading a FIFO, socket or device can
// block a conversion forever.
TEST_F(Intake, SpecialFilesArePassedOverAndLinksToFilesTaken)
{
    const fs::path folder = root() / "mixed";
    const fs::path file = Touch(folder / "a.wav");
    ASSERT_EQ(std::system(("mkfifo '" + (folder / "fifo").string() + "'").c_str()), 0);
    fs::create_symlink("/dev/null", folder / "device");
    fs::create_symlink(folder / "missing", folder / "dangling");
    fs::create_symlink(file, folder / "link.wav");
    const prooffixtures::ChildResult socket = prooffixtures::RunChild(
        "python3", {"-c", "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])", (folder / "socket").native()});
    const bool haveSocket = fs::is_socket(folder / "socket");

    intake.takePaths({folder, folder / "fifo", folder / "device", folder / "socket", "/dev/null"});
    EXPECT_EQ(intake.sources().paths(), (std::vector{file, folder / "link.wav"}));
    if (!haveSocket)
        GTEST_SKIP() << "no UNIX socket made (python3 missing?): " << socket.standardError.toStdString();
}

TEST_F(Intake, LinkLoopEnds)
{
    const fs::path file = Touch(root() / "top/a.wav");
    fs::create_directory_symlink(root() / "top", root() / "top/again");
    fs::create_directory_symlink("..", root() / "top/up");
    intake.takePaths({root() / "top"});
    EXPECT_EQ(intake.sources().paths(), (std::vector{file}));
}

// Several folders each hold an unreadable one, so that a search stopping at
// the first it meets misses files whatever the order of the walk.
TEST_F(Intake, UnreadableSubfolderContributesNothing)
{
    std::vector<fs::path> readable;
    std::vector<fs::path> closedFolders;
    for (const char *name : {"a", "b", "c"}) {
        readable.push_back(Touch(root() / name / "ok.wav"));
        closedFolders.push_back(root() / name / "closed");
        Touch(closedFolders.back() / "hidden.wav");
    }
    for (const fs::path &folder : closedFolders)
        fs::permissions(folder, fs::perms::none);
    const fs::path closedFolder = closedFolders.front();
    std::error_code error;
    fs::directory_iterator probe(closedFolder, error);
    if (!error) {
        // Root reads any folder: run this one case again as an ordinary user.
        const prooffixtures::ChildResult asNobody = prooffixtures::RunChild(
            "setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                        "--gtest_filter=Intake.UnreadableSubfolderContributesNothing"});
        const std::string output = asNobody.standardOutput.toStdString() + asNobody.standardError.toStdString();
        if (!asNobody.standardOutput.contains("[==========]"))
            GTEST_SKIP() << "folder permissions do not stop this user, and it cannot run as nobody:\n" << output;
        EXPECT_EQ(asNobody.exitCode, 0) << output;
        EXPECT_TRUE(asNobody.standardOutput.contains("[  PASSED  ] 1 test")) << output;
        return;
    }
    intake.takePaths({root()});
    for (const fs::path &folder : closedFolders)
        fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(intake.sources().paths(), readable);
}

TEST_F(Intake, NameThatIsNotUtf8IsTakenByteExact)
{
    const QByteArray name("\x95\xcf\x8a\xb7.wav"); // code page 932 for 変換
    const fs::path file = Touch(root() / "sjis" / PathFromBytes(name));
    intake.takePaths({root() / "sjis"});
    ASSERT_EQ(intake.sources().count(), 1);
    EXPECT_EQ(PathBytes(intake.sources().path(0)), PathBytes(root()) + "/sjis/" + name);
    EXPECT_TRUE(fs::is_regular_file(intake.sources().path(0)));
}

TEST(PathsFromUrls, LocalFileUrlsGiveTheirBytes)
{
    const QList<QUrl> urls{
        QUrl(QStringLiteral("file:///tmp/%95%CF%8A%B7.wav")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/日本語 #1 %20.mp3")),
        QUrl(QStringLiteral("https://example.com/a.wav")),
        QUrl(QStringLiteral("file://server/share/a.wav")),
        QUrl(QStringLiteral("file://localhost/tmp/b.wav")),
    };
    const std::vector<fs::path> paths = PathsFromUrls(urls);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(PathBytes(paths[0]), QByteArray("/tmp/\x95\xcf\x8a\xb7.wav"));
    EXPECT_EQ(DisplayPath(paths[1]), QStringLiteral("/tmp/日本語 #1 %20.mp3"));
    EXPECT_EQ(paths[2], fs::path("/tmp/b.wav"));
}

// While a batch run walks the list, a drop changes nothing.
TEST_F(Intake, TakesAreRefusedWhileARunIsInProgress)
{
    const fs::path a = Touch(root() / "a.wav");
    intake.takePaths({a});
    intake.setPrompt(EndText);
    intake.setRefusingDrops(true);
    intake.takePaths({Touch(root() / "b.wav")});
    EXPECT_EQ(intake.sources().paths(), (std::vector{a}));
    EXPECT_EQ(intake.prompt(), EndText);

    intake.setRefusingDrops(false);
    intake.takePaths({root() / "b.wav"});
    EXPECT_EQ(intake.sources().count(), 2);
    EXPECT_EQ(intake.prompt(), GoPrompt());
}

} // namespace
