/*
 * Tests the text helpers that show a conversion's progress: a file's size polled from disk, the
 * source and output sizes in KB, percents, the pair of file names, and the hint that joins them.
 * FileSizeOf gives -1 for anything it cannot open, and SizesLine shows that -1 as 0KB.
 * ProgressHint puts one line per running conversion (names, then a percent cut toward zero) above
 * a line for the whole run. That last line takes its remaining time from TimeLeftText.
 */
#include "batchsupport.h"
#include "paths/pathtext.h"
#include "run/progress.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace sorvane;

// Makes files of exact sizes in a temporary folder, so each size check is known before FileSizeOf
// reads it.
class FileSizeTest : public ::testing::Test
{
protected:
    fs::path file(const char *name) const { return m_dir / name; }
    fs::path sized(const char *name, std::uintmax_t size) const
    {
        const fs::path path = file(name);
        // The temporary stream creates an empty file and closes it at the end of the statement, so
        // resize_file can then grow it to size without the test writing the bytes.
        std::ofstream{path, std::ios::binary};
        fs::resize_file(path, size);
        return path;
    }

private:
    batchsupport::Folder m_dir; // removes the name that is not UTF-8 too
};

TEST_F(FileSizeTest, ReadsTheSizeOfFilesThatOpen)
{
    EXPECT_EQ(FileSizeOf(sized("empty.wav", 0)), 0);
    EXPECT_EQ(FileSizeOf(sized("small.wav", 999)), 999);
    EXPECT_EQ(FileSizeOf(sized("source.wav", 5300000)), 5300000);
    // Sizes beyond 32 bits stay whole.
    EXPECT_EQ(FileSizeOf(sized("huge.wav", 5000000123ULL)), 5000000123LL);
    // A name that is not UTF-8 is polled like any other.
    EXPECT_EQ(FileSizeOf(sized("\x83\x65\x83\x58\x83\x67.wav", 1234)), 1234);
}

// A missing file, an empty path, a folder and an unreadable file all give -1.
TEST_F(FileSizeTest, GivesMinusOneForWhatCannotBeOpened)
{
    EXPECT_EQ(FileSizeOf(file("missing.mp3")), -1);
    EXPECT_EQ(FileSizeOf(fs::path()), -1);
    fs::create_directory(file("folder"));
    EXPECT_EQ(FileSizeOf(file("folder")), -1);
    // Root ignores permission bits, so the locked case is only checked for other users.
    if (geteuid() != 0) {
        const fs::path locked = sized("locked.wav", 2000);
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(FileSizeOf(locked), -1);
        // Gives the permissions back so the folder can remove the file afterwards.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST(SizesLine, DividesByThousandTowardZero)
{
    // 999 bytes give 0KB and 1000 give 1KB, because the division drops the remainder; -1 from an
    // unopenable file shows as 0KB.
    const struct { qint64 source, output; const char *text; } cases[] = {
        {5300000, 1234567, "5300KB -> 1234KB"},
        {-1, -1, "0KB -> 0KB"},
        {999, 1000, "0KB -> 1KB"},
        {5000000123LL, 0, "5000000KB -> 0KB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SizesLine(c.source, c.output), QString::fromLatin1(c.text)) << c.source << " " << c.output;
}

TEST(PercentText, RoundsHalfToEven)
{
    // 1/8 is 12.5 and gives 12, while 3/8 is 37.5 and gives 38, since halves go to the even
    // neighbour; 1/200 (0.5) gives 0 and 3/200 (1.5) gives 2; a maximum of 0 gives 0 %.
    const struct { int position, maximum; const char *text; } cases[] = {
        {0, 3, "0 %"},  {1, 3, "33 %"},  {2, 3, "67 %"},  {0, 1, "0 %"},
        {1, 8, "12 %"}, {3, 8, "38 %"},  {5, 8, "62 %"},  {1, 200, "0 %"},
        {3, 200, "2 %"}, {10, 10, "100 %"}, {0, 0, "0 %"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentText(c.position, 0, c.maximum), QString::fromLatin1(c.text)) << c.position << "/" << c.maximum;
}

TEST(NamesLine, JoinsTheNameParts)
{
    // Only the file name parts are joined; the folders are dropped.
    EXPECT_EQ(NamesLine("/music/in/a.wav", "/music/in/a.mp3"), QStringLiteral("a.wav -> a.mp3"));
    EXPECT_EQ(NamesLine("/m/a.mp3", "/m/変換 ～ a.mp3"), QStringLiteral("a.mp3 -> 変換 ～ a.mp3"));
    EXPECT_EQ(NamesLine(PathFromBytes("/m/\x8b\xc8.wav"), PathFromBytes("/m/\x8b\xc8.mp3")),
              QStringLiteral("曲.wav -> 曲.mp3")) << "names in code page 932 show readable";
}

TEST(ProgressHint, ListsEachRunningConversionThenTheWholeRun)
{
    using namespace std::chrono_literals;
    const std::vector<RunningConversion> running{
        {0, {"/music/a.wav", "/music/a.mp3", "/music/.part.mp3"}, 0.456},
        {2, {"/music/c.flac", "/music/変換 ～ c.mp3", "/music/.part2.mp3"}, std::nullopt},
    };
    // 0.456 shows as 45 %, cut rather than rounded; a conversion without a fraction shows "--"; 83
    // s reads as 1 min 23 s.
    EXPECT_EQ(ProgressHint(running, 0.29, 83s),
              QStringLiteral(" a.wav -> a.mp3  45 %\n c.flac -> 変換 ～ c.mp3  -- %\n 全体 29 %  残り時間 約 1 分 23 秒"));
    EXPECT_EQ(ProgressHint({}, 1.0, 0s), QStringLiteral(" 全体 100 %  残り時間 約 0 秒"));
}

TEST(ProgressHint, PercentsAreCutAndTimesRounded)
{
    using namespace std::chrono_literals;
    // 0.999 is cut to 99 %, and anything above 1 is held at 100 %.
    const std::pair<std::optional<double>, const char *> fractions[] = {
        {std::nullopt, "-- %"}, {0.0, "0 %"}, {0.29, "29 %"}, {0.999, "99 %"}, {1.0, "100 %"}, {1.2, "100 %"},
    };
    for (const auto &[fraction, text] : fractions)
        EXPECT_EQ(FractionText(fraction), QString::fromUtf8(text));
    // Under an hour the time is shown in minutes and seconds; from 3600 s on it is hours and
    // minutes, so the 4 s of 7384 s are dropped.
    const std::pair<std::optional<std::chrono::seconds>, const char *> times[] = {
        {std::nullopt, "残り時間 計算中"}, {59s, "残り時間 約 59 秒"}, {60s, "残り時間 約 1 分 0 秒"},
        {3599s, "残り時間 約 59 分 59 秒"}, {3600s, "残り時間 約 1 時間 0 分"}, {7384s, "残り時間 約 2 時間 3 分"},
    };
    for (const auto &[left, text] : times)
        EXPECT_EQ(TimeLeftText(left), QString::fromUtf8(text));
}
