#include "paths/pathtext.h"
#include "sources/sourcelist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Paths(std::initializer_list<const char *> names)
{
    return std::vector<fs::path>(names.begin(), names.end());
}

std::vector<std::string> Texts(const SourceList &list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.count(); ++row)
        texts.push_back(list.data(list.index(row)).toString().toStdString());
    return texts;
}

// The order people expect from a sorted file list: case ignored, locale order
// for letters beyond ASCII, digits compared as text, ties settled by code point.
TEST(SourceList, SortsCaseInsensitivelyInLocaleOrder)
{
    SourceList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.add(Paths({"/m/b.mp3", "/m/track10.wav", "/m/Zeta.ogg", "/m/A.wav", "/m/a.wav", "/m/track2.wav",
                    "/m/éclair.mp3", "/m/Ｅ.mp3", "/m/あ.wav", "/m/B.mp3"}));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"/m/A.wav", "/m/a.wav", "/m/B.mp3", "/m/b.mp3", "/m/Ｅ.mp3",
                                                     "/m/éclair.mp3", "/m/track10.wav", "/m/track2.wav", "/m/Zeta.ogg",
                                                     "/m/あ.wav"}));
}

// However the paths arrive, one batch or several, in any order, the list is the same.
TEST(SourceList, MergedBatchesGiveTheSameOrderAsOne)
{
    std::vector<fs::path> all = Paths({"/x/c", "/x/B", "/x/a", "/x/b", "/x/A", "/x/C", "/x/b"});
    SourceList whole;
    whole.add(all);
    const std::vector<fs::path> expected = whole.paths();
    EXPECT_EQ(expected, Paths({"/x/A", "/x/a", "/x/B", "/x/b", "/x/b", "/x/C", "/x/c"}));

    std::sort(all.begin(), all.end());
    do {
        SourceList list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.add({all.begin(), all.begin() + 2});
        list.add({all.begin() + 2, all.begin() + 5});
        list.add({all.begin() + 5, all.end()});
        ASSERT_EQ(list.paths(), expected);
    } while (std::next_permutation(all.begin(), all.end()));
}

// A long list is sorted in parts side by side: the order is the one the
// list keeps when the same paths come a few at a time, none lost or doubled.
TEST(SourceList, LongListsSortInPartsAsInOne)
{
    const std::vector<std::string> names = {"Track", "track", "TRACK", "変換 ～ track", "トラック", "\x89\xb9 cp932",
                                            "\xff bytes", "track ", "Track (2)", "ｔｒａｃｋ"};
    std::vector<fs::path> paths;
    for (int index = 0; paths.size() < 20000; ++index)
        paths.push_back("/music/" + std::to_string(index % 97) + "/" + names[index % names.size()]
                        + std::to_string(index % 13) + ".wav");
    std::reverse(paths.begin(), paths.end());

    SourceList fewAtATime;
    for (std::size_t begin = 0; begin < paths.size(); begin += 1000)
        fewAtATime.add({paths.begin() + begin, paths.begin() + std::min(paths.size(), begin + 1000)});
    EXPECT_EQ(SourceList::Sorted(paths), fewAtATime.paths());
}

// A list is sorted folder by folder where the folders' paths follow one
// another whole: the order is the same as sorting the whole paths, also
// where folders differ only in case or lie one inside another, where their
// paths interleave.
TEST(SourceList, FolderByFolderSortsAsWholePaths)
{
    const std::vector<std::string> names = {"Track 1.wav", "track 10.wav", "Track 2.wav", "ーlong.wav", "あ.wav",
                                            "ア.wav", "e\u0301.wav", "é.wav", "Z.wav", "_x.wav", "\x89\xb9.wav"};
    const struct
    {
        const char *what;
        std::vector<std::string> folders;
    } cases[] = {
        {"folders apart", {"/m/Artist 1/", "/m/Artist 10/", "/m/artist 2/", "/m/Ｂ/", "/m/変換/", "/n/"}},
        {"folders that differ in case", {"/m/abc/", "/m/ABC/", "/m/Abc/"}},
        {"folders inside folders", {"/m/a/", "/m/a/b/", "/m/a/b/c/", "/m/a b/"}},
        {"relative paths", {"rel/", "", "rel/sub/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<fs::path> paths;
        for (std::size_t index = 0; index < 3 * names.size() * c.folders.size(); ++index)
            paths.push_back(c.folders[index % c.folders.size()] + names[(index * 7) % names.size()]);
        SourceList whole;
        whole.add(paths);
        EXPECT_EQ(SourceList::Sorted(paths), whole.paths());
    }
}

// A name in code page 932 (as archives made on Japanese Windows keep them)
// shows decoded that way, part by part, and sorts by what shows; its bytes
// stay as they are. Names that are neither show a substitute, and their bytes
// still set a fixed order.
TEST(SourceList, ShowsCodePage932NamesReadableAndKeepsTheirBytes)
{
    const fs::path codePage932 = PathFromBytes("/m/\x95\xcf\x8a\xb7.wav");   // 変換.wav
    const fs::path utf8 = PathFromBytes("/m/\xe5\xa4\x89\xe6\x8f\x9b.mp3"); // 変換.mp3
    const fs::path mixed = PathFromBytes("/\xe9\x9f\xb3/\x8b\xc8.wav");     // 音 (UTF-8) / 曲 (code page 932)
    const fs::path byteFE = PathFromBytes("/m/\xfe.wav");
    const fs::path byteFF = PathFromBytes("/m/\xff.wav");
    const fs::path plain = "/m/a.wav";
    const std::vector<fs::path> all{byteFF, codePage932, mixed, utf8, byteFE, plain};
    for (const auto &batch : {all, std::vector<fs::path>(all.rbegin(), all.rend())}) {
        SourceList list;
        list.add(batch);
        ASSERT_EQ(list.paths(), (std::vector{plain, utf8, codePage932, byteFE, byteFF, mixed}));
        EXPECT_EQ(Texts(list), (std::vector<std::string>{"/m/a.wav", "/m/変換.mp3", "/m/変換.wav", "/m/\uFFFD.wav",
                                                          "/m/\uFFFD.wav", "/音/曲.wav"}));
    }
    const struct { const char *bytes; const char *shown; } names[] = {
        {"\xed\x40.wav", "纊.wav"},      // an NEC extension
        {"\xa1\xa2.wav", "｡｢.wav"},      // half-width katakana
        {"\x81.wav", "\uFFFD.wav"},       // a lead byte without its second byte
        {"\x80.wav", "\uFFFD.wav"},       // no character in either
    };
    for (const auto &name : names)
        EXPECT_EQ(ReadablePath(PathFromBytes(name.bytes)), QString::fromUtf8(name.shown)) << name.bytes;
}

TEST(SourceList, SignalsInsertsResetsAndClears)
{
    SourceList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

    list.add({});
    EXPECT_EQ(inserted.count() + reset.count(), 0);
    list.add(Paths({"/b", "/a"}));
    EXPECT_EQ(inserted.count(), 1);
    list.add(Paths({"/c", "/a"}));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.paths(), Paths({"/a", "/a", "/b", "/c"}));
    EXPECT_FALSE(list.data(list.index(0), Qt::EditRole).isValid());

    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(reset.count(), 2);
}

} // namespace
