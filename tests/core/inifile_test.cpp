/*
 * Tests ParseProfileInteger and IniFile: reading values from bytes, changing them with setValue,
 * turning them back into bytes with text(), and loading and saving on disk. Each test builds an
 * IniFile from literal bytes, from load or from nothing, may call setValue, and then compares
 * value() or the exact bytes of text() with what it expects. The disk tests work in a fresh
 * temporary folder for each test and check what is left in it afterwards.
 */
#include "settings/inifile.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using sorvane::IniFile;
using sorvane::ParseProfileInteger;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// The accepted form is: optional leading blanks or tabs, an optional sign, then decimal digits or
// hex digits after "$", "x", "X", "0x" or "0X". The whole text must be used, so "12 " and "12abc"
// fail. The range is that of a 32-bit int with the sign applied, so "-$80000000" gives the minimum
// while "$80000000" and "$FFFFFFFF" are refused rather than wrapping.
TEST(ProfileInteger, ReadsTheIntegerFormsAndNothingElse)
{
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
    // negating that literal would not give an int.
    const std::pair<QByteArray, std::optional<int>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"   12", 12},
        {"\t-3", -3},
        {"$3", 3},
        {"x3", 3},
        {"X1f", 31},
        {"0x3", 3},
        {"0XfF", 255},
        {"-$10", -16},
        {"+0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", -2147483647 - 1},
        {"0000000000000000000009", 9},
        // not integers: the key counts as missing
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$-5", std::nullopt},
        {"0x$5", std::nullopt},
        {"$G", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"١٢", std::nullopt}, // digits of another script
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ParseProfileInteger(text), expected) << '"' << text.toStdString() << '"';
}

// Sections and keys match without regard to case, and blanks are trimmed around both key and
// value. Only one outer pair of matching quotes is stripped ("twice" keeps its inner pair). The
// first occurrence of a key wins, and only the first section of a name is searched. Lines before
// any section, lines without '=' and ';' lines are never found.
TEST(IniFileReading, FollowsThePrivateProfileRules)
{
    const IniFile file(QByteArrayLiteral("top=before any section\n"
                                         "[Names]\n"
                                         "plain=value\n"
                                         "  spaced  =   two words   \n"
                                         "quoted=\"  inner blanks  \"\n"
                                         "single='single'\n"
                                         "twice=\"\"a\"\"\n"
                                         "unbalanced=\"half\n"
                                         "empty=\n"
                                         "eq=a=b\n"
                                         "plain=second occurrence\n"
                                         "no equals sign\n"
                                         "; comment=not a key here either\n"
                                         "  [ Other ]  \n"
                                         "Key=other\n"
                                         "[names]\n"
                                         "late=in a second section of the same name\n"));
    const std::pair<std::pair<QString, QString>, std::optional<QByteArray>> cases[] = {
        {{"Names", "plain"}, "value"},
        {{"NAMES", "PLAIN"}, "value"},
        {{"names", "spaced"}, "two words"},
        {{"Names", "quoted"}, "  inner blanks  "},
        {{"Names", "single"}, "single"},
        {{"Names", "twice"}, "\"a\""},
        {{"Names", "unbalanced"}, "\"half"},
        {{"Names", "empty"}, ""},
        {{"Names", "eq"}, "a=b"},
        {{"other", "key"}, "other"},
        {{"Names", "Key"}, std::nullopt},
        {{"Names", "no equals sign"}, std::nullopt},
        {{"Names", "late"}, std::nullopt},
        {{"Names", "top"}, std::nullopt},
        {{"Missing", "plain"}, std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        const auto &[section, key] = name;
        EXPECT_EQ(file.value(section, key), expected) << section.toStdString() << '/' << key.toStdString();
    }
}

// The quotes around " -7" keep its leading blank in the value, and the integer rule skips it. The
// dereferences rely on those keys being present.
TEST(IniFileReading, IntegersReadThroughTheValueRule)
{
    const IniFile file(QByteArrayLiteral("[S]\nhex = 0x3 \nquoted=\" -7\"\nbad=7x\n"));
    EXPECT_EQ(ParseProfileInteger(*file.value("s", "HEX")), 3);
    EXPECT_EQ(ParseProfileInteger(*file.value("S", "quoted")), -7);
    EXPECT_EQ(ParseProfileInteger(*file.value("S", "bad")), std::nullopt);
    EXPECT_EQ(file.value("S", "missing"), std::nullopt);
}

// Each test text uses LF, CR LF, a lone CR or a mix of them. A UTF-8 byte-order mark must not
// become part of the first line, or "[S]" would not be found as a section.
TEST(IniFileReading, EveryLineBreakEndsALineAndAByteOrderMarkIsNoPartOfTheFirst)
{
    const std::pair<QByteArray, const char *> files[] = {
        {"[S]\na=1\nb=2\n", "LF"},
        {"[S]\r\na=1\r\nb=2", "CR LF, none at the end"},
        {"[S]\ra=1\rb=2\r", "lone CR"},
        {"[S]\ra=1\r\nb=2\n", "mixed"},
        {"\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n", "byte-order mark"},
        {"\xEF\xBB\xBF[S]\ra=1\rb=2", "byte-order mark and lone CR"},
    };
    for (const auto &[text, what] : files) {
        const IniFile file(text);
        EXPECT_EQ(file.value("S", "a"), "1") << what;
        EXPECT_EQ(file.value("S", "b"), "2") << what;
    }
}

// Added lines take the file's own break, a lone CR here. Because the file ends without a break
// after "x=y", one is added before "z=4". The byte-order mark stays at the front, and the
// lower-case "s" still finds "[S]".
TEST(IniFileWriting, KeepsLoneCarriageReturnsAndTheByteOrderMark)
{
    IniFile cr(QByteArrayLiteral("[S]\ra=1\r[T]\rx=y"));
    cr.setValue("S", "a", "2");
    cr.setValue("S", "b", "3");
    cr.setValue("T", "z", "4");
    EXPECT_EQ(cr.text(), QByteArrayLiteral("[S]\ra=2\rb=3\r[T]\rx=y\rz=4\r"));

    IniFile marked(QByteArrayLiteral("\xEF\xBB\xBF[S]\r\na=1\r\n"));
    marked.setValue("s", "a", "2");
    marked.setValue("U", "k", "v");
    EXPECT_EQ(marked.text(), QByteArrayLiteral("\xEF\xBB\xBF[S]\r\na=2\r\n[U]\r\nk=v\r\n"));
}

// Only the value part of the first matching line is rewritten: "Target =" keeps its key text and
// its blank before '=', while the old blanks after '=' go. A new key goes after the last key line
// of its section, before the blank line. A missing final break is supplied, and an unknown section
// is added at the end.
TEST(IniFileWriting, ChangesOnlyWhatItWrites)
{
    IniFile file(QByteArrayLiteral("; hand-written notes\n"
                                   "[first]\n"
                                   "keep = as  it  was \n"
                                   "Target = old\n"
                                   "target=second occurrence\n"
                                   "\n"
                                   "[Unknown]\n"
                                   "x=1\n"
                                   "garbage line\n"
                                   "\n"
                                   "[second]\n"
                                   "a=1"));
    file.setValue("FIRST", "target", "new");
    file.setValue("first", "added", "at the end of its section");
    file.setValue("Second", "b", "2");
    file.setValue("third", "n", "-1");
    EXPECT_EQ(file.text(), QByteArrayLiteral("; hand-written notes\n"
                                             "[first]\n"
                                             "keep = as  it  was \n"
                                             "Target =new\n"
                                             "target=second occurrence\n"
                                             "added=at the end of its section\n"
                                             "\n"
                                             "[Unknown]\n"
                                             "x=1\n"
                                             "garbage line\n"
                                             "\n"
                                             "[second]\n"
                                             "a=1\n"
                                             "b=2\n"
                                             "[third]\n"
                                             "n=-1\n"));
}

// A file that started empty has no break of its own to copy, so it uses LF.
TEST(IniFileWriting, KeepsTheFilesLineBreaks)
{
    IniFile crlf(QByteArrayLiteral("[S]\r\na=1\r\n"));
    crlf.setValue("S", "a", "2");
    crlf.setValue("S", "b", "3");
    crlf.setValue("T", "c", "4");
    EXPECT_EQ(crlf.text(), QByteArrayLiteral("[S]\r\na=2\r\nb=3\r\n[T]\r\nc=4\r\n"));

    IniFile fresh;
    fresh.setValue("S", "a", "1");
    EXPECT_EQ(fresh.text(), QByteArrayLiteral("[S]\na=1\n"));
}

// The reader strips outer blanks and quotes. Every value here must still read back unchanged, so
// the text written for it has to keep those characters through the read. Non-UTF-8 bytes are
// included as well.
TEST(IniFileWriting, ValuesReadBackAsWritten)
{
    const QByteArray values[] = {
        "plain", "", " leading blank", "trailing blank ", "\"quoted\"", "'single'", "\"", "a \"middle\" quote",
        "/ホーム/音楽/変換", "/\x83\x7D\x83\x8B/\xff",
    };
    IniFile file;
    for (const QByteArray &value : values) {
        file.setValue("S", "k", value);
        EXPECT_EQ(file.value("S", "k"), value) << file.text().toStdString();
    }
}

// Everything from the first line break onwards is dropped from the value. As a result, "[S]" and
// "other=injected" never become lines of their own.
TEST(IniFileWriting, ALineBreakInAValueCannotAddLines)
{
    IniFile file;
    file.setValue("S", "k", "/music\n[S]\nother=injected");
    EXPECT_EQ(file.text(), QByteArrayLiteral("[S]\nk=/music\n"));
    EXPECT_EQ(file.value("S", "other"), std::nullopt);
}

// Lines that setValue does not touch keep their bytes exactly, even when they are not valid UTF-8.
TEST(IniFileWriting, BytesThatAreNotUtf8StayUntouched)
{
    const QByteArray original = QByteArrayLiteral("[S]\r\nname=\x95\xcf\x8a\xb7\r\n[\x83\x65]\r\nk=\xff\r\n");
    IniFile file(original);
    file.setValue("S", "name", "x");
    EXPECT_EQ(file.text(), QByteArrayLiteral("[S]\r\nname=x\r\n[\x83\x65]\r\nk=\xff\r\n"));
}

// Each test gets its own temporary folder, which is removed with the fixture. path() joins a file
// name onto that folder.
class IniFileOnDisk : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(IniFileOnDisk, MissingFileIsEmptyAndIsCreated)
{
    // A missing file loads as an empty IniFile, not as nullopt; only an unreadable place gives
    // nullopt.
    std::optional<IniFile> file = IniFile::load(path("new.ini"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text(), QByteArray());
    file->setValue("S", "k", "v");
    ASSERT_TRUE(file->save(path("new.ini")));
    EXPECT_EQ(ReadBytes(path("new.ini").toStdString()), QByteArrayLiteral("[S]\nk=v\n"));
    EXPECT_EQ(IniFile::load(path("new.ini"))->value("s", "K"), "v");
}

TEST_F(IniFileOnDisk, AFolderInTheFilesPlaceIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.ini"));
    // A folder at the file's path makes load give nullopt. save then fails and leaves the folder
    // where it is.
    EXPECT_FALSE(IniFile::load(path("taken.ini")));
    IniFile file;
    file.setValue("S", "k", "v");
    EXPECT_FALSE(file.save(path("taken.ini")));
    EXPECT_TRUE(QFileInfo(path("taken.ini")).isDir());
}

TEST_F(IniFileOnDisk, AReadOnlyFileIsRefusedAndKept)
{
    const QByteArray original = QByteArrayLiteral("[S]\nk=old\n");
    WriteBytes(path("locked.ini").toStdString(), original);
    ASSERT_TRUE(QFile::setPermissions(path("locked.ini"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    IniFile file = *IniFile::load(path("locked.ini"));
    file.setValue("S", "k", "new");
    // save must fail on a file without write permission and leave it byte for byte. The file list,
    // which includes hidden names, shows that no leftover temporary file remains.
    EXPECT_FALSE(file.save(path("locked.ini")));
    EXPECT_EQ(ReadBytes(path("locked.ini").toStdString()), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"locked.ini"});
}

TEST_F(IniFileOnDisk, ReplacesTheFileWholeAndKeepsItsPermissions)
{
    WriteBytes(path("s.ini").toStdString(), QByteArrayLiteral("[S]\nk=old\n"));
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(path("s.ini"), permissions));
    IniFile file = *IniFile::load(path("s.ini"));
    file.setValue("S", "k", "new");
    // After a successful save the file holds only the new text and keeps the permissions set
    // above. No second file may remain in the folder.
    ASSERT_TRUE(file.save(path("s.ini")));
    EXPECT_EQ(ReadBytes(path("s.ini").toStdString()), QByteArrayLiteral("[S]\nk=new\n"));
    EXPECT_EQ(QFile::permissions(path("s.ini")), permissions);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.ini"});
}

#ifdef Q_OS_UNIX
// A write that fails part way (here: the file size limit is hit, as a full
// disk would) leaves the old file exactly as it was and no stray file behind.
TEST_F(IniFileOnDisk, AWriteThatFailsPartWayLeavesTheOldFile)
{
    const QByteArray original = QByteArrayLiteral("[S]\nk=old\n");
    WriteBytes(path("s.ini").toStdString(), original);
    IniFile file = *IniFile::load(path("s.ini"));
    // This 100000-byte value makes the saved file far larger than the 4096-byte limit set below,
    // so the write must fail part way.
    file.setValue("S", "k", QByteArray(100000, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns an error instead, and save has to report that failure.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = file.save(path("s.ini"));
    // The limit and the handler are restored before any check. That way the reads below, and every
    // later test, run without the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path("s.ini").toStdString()), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.ini"});
}
#endif

} // namespace
