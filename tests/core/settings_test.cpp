/*
 * Tests how settings reach an OptionSet and leave it again. Values come from an ini section or
 * from a command-line key, and each must follow the same rule per key. Most checks load or apply a
 * value, save the options into a fresh IniFile and compare what is written back, so a value that
 * is refused shows as the state the test set beforehand. File tests cover the first start, a round
 * trip, hand-written content kept in place and failed writes reported by their absolute path.
 * PlaceOnScreens is checked for keeping a stored window position unless the window would sit off
 * every screen.
 */
#include "settings/settings.h"

#include "failure.h"
#include "paths/pathtext.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sorvane;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// The folder a blank or missing C1_03 falls back to; it is passed to every load and apply call.
const QString ApplicationFolder = QStringLiteral("/opt/sorvane");

// Options as a running window might hold them before a key is applied, so a
// value that does not read shows by leaving these in place.
void SetCurrentState(OptionSet &options)
{
    // Gives C2_00 the rows that its cases below index into.
    for (int preset = 1; preset <= 4; ++preset)
        options.C2_00.appendRow(QStringLiteral("Preset %1,MP3,2,LIBMP3LAME,44100,128").arg(preset));
    // Each value here differs from the defaults, so a value that is refused is seen by the old
    // value being written back: M_TOP "abc" writes 6, C4_01_5 past int range writes 5, C4_01_6
    // "1e1" writes 6.
    options.position = {5, 6};
    options.C1_03 = "/current";
    for (OptionList *list : {&options.C1_02, &options.C2_00, &options.C3_01, &options.C3_02, &options.C3_03,
                             &options.C3_04, &options.C3_05})
        list->setItemIndex(1);
    options.C4_C1 = false;
    options.C4_C5 = true;
    options.C4_C6 = true;
    options.C4_01 = {1, 2, 3, 4, 5, 6};
}

// One stored value and what SaveSettings writes for its key once that value has been applied.
struct ValueCase
{
    QString section;
    QString key;
    QByteArray stored;
    QByteArray expected; // what the option writes back after the value is applied
};

// For C1_03, a trailing slash is dropped unless the path is "/" alone; surrounding quotes go but
// the blanks inside them stay; a path is cut to 2047 bytes (slash plus 2046, or slash, one byte
// and 2045). Out-of-range rows become -1. "0x3", "$3" and "$10" read as hex. A flag takes any
// other number as 1, and text keeps the current value. C4_01 numbers are clamped, e.g. 150 to 99
// and 75 to 59. Section and key names match in any case.
const ValueCase ValueCases[] = {
    {"SET", "M_LEFT", "-1200", "-1200"},
    {"SET", "M_TOP", "abc", "6"},
    {"SET1", "C1_03", "", ApplicationFolder.toUtf8()},
    {"SET1", "C1_03", "   ", ApplicationFolder.toUtf8()},
    {"SET1", "C1_03", "/music/out/", "/music/out"},
    {"SET1", "C1_03", "\" /music/with blanks \"", " /music/with blanks "},
    {"SET1", "C1_03", "/", "/"},
    {"SET1", "C1_03", "/does/not/exist", "/does/not/exist"},
    {"SET1", "C1_03", "/" + QByteArray(3000, 'x'), "/" + QByteArray(2046, 'x')},
    {"SET1", "C1_03", "/\x89\xb9\x8a\x79/out/", "/\x89\xb9\x8a\x79/out"}, // not UTF-8: kept as bytes
    {"SET1", "C1_03", "/\xff" + QByteArray(3000, 'x'), "/\xff" + QByteArray(2045, 'x')},
    {"SET1", "C1_02", "2", "2"},
    {"SET1", "C1_02", "3", "3"},
    {"SET1", "C1_02", "4", "4"},
    {"SET1", "C1_02", "5", "-1"},
    {"SET1", "C1_02", "-1", "-1"},
    {"SET2", "C2_00", "3", "3"},
    {"SET3", "C3_01", "13", "13"},
    {"SET3", "C3_02", "0x3", "3"},
    {"SET3", "C3_02", "$3", "3"},
    {"SET3", "C3_03", "letters", "1"},
    {"SET3", "C3_03", "", "1"},
    {"SET3", "C3_03", "8kHz", "1"},
    {"SET3", "C3_04", "7", "-1"},
    {"SET3", "C3_05", "\"5\"", "5"},
    {"set3", "c3_05", "  4  ", "4"},
    {"SET4", "C4_C1", "2", "1"},
    {"SET4", "C4_C1", "-1", "1"},
    {"SET4", "C4_C1", "yes", "0"},
    {"SET4", "C4_C5", "0", "0"},
    {"SET4", "C4_C5", "", "1"},
    {"SET4", "C4_C6", "1", "1"},
    {"SET4", "C4_C6", "0", "0"},
    {"SET4", "C4_C6", "yes", "1"},
    {"SET4", "C4_01_1", "-5", "0"},
    {"SET4", "C4_01_1", "150", "99"},
    {"SET4", "C4_01_2", "75", "59"},
    {"SET4", "C4_01_3", "59", "59"},
    {"SET4", "C4_01_4", "$10", "16"},
    {"SET4", "C4_01_5", "2147483648", "5"},
    {"SET4", "C4_01_6", "1e1", "6"},
};

QString Describe(const ValueCase &c)
{
    // Shows only the first 40 stored bytes, so the 3000-byte cases keep the trace readable.
    return QStringLiteral("[%1] %2=%3").arg(c.section, c.key, QString::fromUtf8(c.stored.left(40)));
}

QByteArray WrittenValue(const OptionSet &options, const QString &section, const QString &key)
{
    IniFile written;
    SaveSettings(written, options);
    // "<missing>" stands out if SaveSettings wrote no value for the key.
    return written.value(section, key).value_or("<missing>");
}

TEST(SettingsValues, EachStoredValueIsAppliedByItsRule)
{
    for (const ValueCase &c : ValueCases) {
        SCOPED_TRACE(Describe(c).toStdString());
        OptionSet options;
        SetCurrentState(options);
        // Builds a one-key ini text in the case's section, so LoadSettings sees only that value.
        const QByteArray line = "[" + c.section.toUtf8() + "]\n" + c.key.toUtf8() + "=" + c.stored + "\n";
        LoadSettings(IniFile(line), options, ApplicationFolder);
        EXPECT_EQ(WrittenValue(options, c.section, c.key), c.expected);
    }
}

TEST(SettingsValues, SetFromTheCommandLineByTheSameRules)
{
    for (const ValueCase &c : ValueCases) {
        SCOPED_TRACE(Describe(c).toStdString());
        OptionSet options;
        SetCurrentState(options);
        // ApplySetting is given the key alone, with no section, and must still land on the same
        // option.
        ASSERT_TRUE(ApplySetting(options, c.key, c.stored, ApplicationFolder));
        EXPECT_EQ(WrittenValue(options, c.section, c.key), c.expected);
    }
}

// A key that is not a setting, a section name given as a key, and an empty key are each refused.
TEST(SettingsValues, AnUnknownKeyIsRefusedAndChangesNothing)
{
    OptionSet options;
    SetCurrentState(options);
    EXPECT_FALSE(ApplySetting(options, "C3_06", "1", ApplicationFolder));
    EXPECT_FALSE(ApplySetting(options, "SET3", "1", ApplicationFolder));
    EXPECT_FALSE(ApplySetting(options, "", "1", ApplicationFolder));
    OptionSet untouched;
    SetCurrentState(untouched);
    IniFile a, b;
    SaveSettings(a, options);
    SaveSettings(b, untouched);
    // Comparing the whole saved text shows that the refused calls changed no option at all.
    EXPECT_EQ(a.text(), b.text());
}

// The command line takes a key's whole range and nothing past it; a list's
// rows are those the options have (here five presets and the header row).
TEST(SettingsValues, TheCommandLineGivesOnlyWhatAKeyTakes)
{
    // The range 0 to 38 means C3_01 has 39 rows.
    const QString row38 = "C3_01 takes a row from 0 to 38 (or -1 for none)";
    // SettingRefusal is stricter than applying: C1_02 "5" is folded to -1 when applied, but is
    // refused here. An empty value is refused for a list yet taken for C1_03, and "0x0d" is taken
    // as row 13.
    const struct
    {
        QString key;
        QByteArray value;
        QString refusal; // empty: taken
    } cases[] = {
        {"C3_01", "38", ""},          {"C3_01", "39", row38},
        {"c3_01", "-1", ""},          {"C3_01", "-2", row38},
        {"C3_01", "0x0d", ""},        {"C3_01", "abc", row38},
        {"C3_01", "", row38},         {"C3_01", " 13 ", ""},
        {"C1_02", "4", ""},           {"C1_02", "5", "C1_02 takes a row from 0 to 4 (or -1 for none)"},
        {"C2_00", "4", ""},           {"C2_00", "5", "C2_00 takes a row from 0 to 4 (or -1 for none)"},
        {"C4_C1", "1", ""},           {"C4_C1", "2", "C4_C1 takes 0 or 1"},
        {"C4_01_1", "99", ""},        {"C4_01_1", "100", "C4_01_1 takes a number from 0 to 99"},
        {"C4_01_6", "0", ""},         {"C4_01_6", "-1", "C4_01_6 takes a number from 0 to 59"},
        {"C4_01_3", "60", "C4_01_3 takes a number from 0 to 59"},
        {"M_LEFT", "-1200", ""},      {"M_TOP", "abc", "M_TOP takes a whole number"},
        {"C1_03", "any text", ""},    {"C1_03", "", ""},
    };
    OptionSet options;
    SetCurrentState(options);
    for (const auto &c : cases)
        EXPECT_EQ(SettingRefusal(options, c.key, c.value), c.refusal) << c.key.toStdString() << '=' << c.value.constData();
    // An unknown key's message starts with the list of keys, M_LEFT and M_TOP first.
    EXPECT_TRUE(SettingRefusal(options, "C3_06", "1").startsWith("C3_06 is not a settings key; they are M_LEFT, M_TOP, "));
}

// C3_01 and M_LEFT under SET4 are not read, so both options keep their defaults: row -1 and
// position (20, 20).
TEST(SettingsValues, EveryKeyIsReadInItsOwnSection)
{
    OptionSet options;
    LoadSettings(IniFile(QByteArrayLiteral("[SET4]\nC3_01=5\nM_LEFT=100\n")), options, ApplicationFolder);
    EXPECT_EQ(options.C3_01.itemIndex(), -1);
    EXPECT_EQ(options.position, QPoint(20, 20));
}

TEST(SettingsFile, FirstStartThenCloseWritesEveryKeyInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sorvane_R.ini");
    OptionSet options;
    // With no file, defaults apply: position (20, 20), rows -1, flags off, C1_03 set to the folder
    // passed in.
    LoadSettingsFile(path, options, dir.path());
    EXPECT_EQ(options.position, QPoint(20, 20));
    EXPECT_EQ(options.C1_03, PathFromQt(dir.path()));
    for (const OptionList *list : {&options.C1_02, &options.C2_00, &options.C3_01, &options.C3_02, &options.C3_03,
                                   &options.C3_04, &options.C3_05})
        EXPECT_EQ(list->itemIndex(), -1) << list->name().toStdString();
    EXPECT_FALSE(options.C4_C1);
    EXPECT_FALSE(options.C4_C5);
    EXPECT_FALSE(options.C4_C6);
    EXPECT_EQ(options.C4_01, (std::array<int, 6>{}));

    SaveSettingsFile(path, options);
    // C4_C6 is written after the six C4_01 numbers, not beside the other flags.
    const QByteArray expected = "[SET]\nM_LEFT=20\nM_TOP=20\n"
                                "[SET1]\nC1_03=" + dir.path().toUtf8() + "\nC1_02=-1\n"
                                "[SET2]\nC2_00=-1\n"
                                "[SET3]\nC3_01=-1\nC3_02=-1\nC3_03=-1\nC3_04=-1\nC3_05=-1\n"
                                "[SET4]\nC4_C1=0\nC4_C5=0\nC4_01_1=0\nC4_01_2=0\nC4_01_3=0\nC4_01_4=0\nC4_01_5=0\nC4_01_6=0\n"
                                "C4_C6=0\n";
    EXPECT_EQ(ReadBytes(path.toStdString()), expected);
}

TEST(SettingsFile, SavedOptionsComeBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sorvane_R.ini");
    OptionSet saved;
    SetCurrentState(saved);
    // A path outside ASCII checks that the text comes back whole.
    saved.C1_03 = "/音楽/変換 ～ 済み";
    saved.C3_01.setItemIndex(34);
    saved.C4_01 = {99, 0, 59, 12, 34, 56};
    SaveSettingsFile(path, saved);

    // Every value that is saved differs here before loading, so equal text can only come from the
    // file.
    OptionSet loaded;
    SetCurrentState(loaded);
    loaded.position = {0, 0};
    loaded.C1_03.clear();
    loaded.C3_01.setItemIndex(-1);
    loaded.C4_01 = {};
    loaded.C4_C1 = true;
    LoadSettingsFile(path, loaded, ApplicationFolder);
    IniFile a, b;
    SaveSettings(a, saved);
    SaveSettings(b, loaded);
    EXPECT_EQ(b.text(), a.text());
}

TEST(SettingsFile, HandWrittenContentStaysInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sorvane_R.ini");
    // Lower-case names, CRLF line ends, comments, keys the options do not use and a C3_01 in
    // another section all test what loading reads and what saving keeps.
    WriteBytes(path.toStdString(), "; kept by hand\r\n"
                                   "[set]\r\n"
                                   "m_left = 300\r\n"
                                   "Note=not ours\r\n"
                                   "\r\n"
                                   "[Elsewhere]\r\n"
                                   "C3_01=99\r\n"
                                   "\r\n"
                                   "[SET3]\r\n"
                                   "; the bit rate\r\n"
                                   "c3_02=\"$3\"\r\n"
                                   "Mine=1\r\n"
                                   "[Tail]\r\n"
                                   "end=yes");
    OptionSet options;
    LoadSettingsFile(path, options, ApplicationFolder);
    EXPECT_EQ(options.position, QPoint(300, 20));
    EXPECT_EQ(options.C3_01.itemIndex(), -1) << "C3_01 outside SET3 does not count";
    EXPECT_EQ(options.C3_02.itemIndex(), 3);

    options.C4_C1 = true;
    SaveSettingsFile(path, options);
    // Values are rewritten in place with their quotes and the blank after "=" dropped, though the
    // key keeps its spelling. Missing keys are added at the end of their own section, and missing
    // sections at the end of the file with CRLF. The last line gains its line end, and the C3_01
    // in [Elsewhere] is left as it was.
    EXPECT_EQ(ReadBytes(path.toStdString()), QByteArrayLiteral("; kept by hand\r\n"
                                                               "[set]\r\n"
                                                               "m_left =300\r\n"
                                                               "Note=not ours\r\n"
                                                               "M_TOP=20\r\n"
                                                               "\r\n"
                                                               "[Elsewhere]\r\n"
                                                               "C3_01=99\r\n"
                                                               "\r\n"
                                                               "[SET3]\r\n"
                                                               "; the bit rate\r\n"
                                                               "c3_02=3\r\n"
                                                               "Mine=1\r\n"
                                                               "C3_01=-1\r\n"
                                                               "C3_03=-1\r\n"
                                                               "C3_04=-1\r\n"
                                                               "C3_05=-1\r\n"
                                                               "[Tail]\r\n"
                                                               "end=yes\r\n"
                                                               "[SET1]\r\n"
                                                               "C1_03=/opt/sorvane\r\n"
                                                               "C1_02=-1\r\n"
                                                               "[SET2]\r\n"
                                                               "C2_00=-1\r\n"
                                                               "[SET4]\r\n"
                                                               "C4_C1=1\r\n"
                                                               "C4_C5=0\r\n"
                                                               "C4_01_1=0\r\n"
                                                               "C4_01_2=0\r\n"
                                                               "C4_01_3=0\r\n"
                                                               "C4_01_4=0\r\n"
                                                               "C4_01_5=0\r\n"
                                                               "C4_01_6=0\r\n"
                                                               "C4_C6=0\r\n"));
}

// A read-only file and a folder at the path must both raise a Failure that names the path.
TEST(SettingsFile, AnUnwritableFileIsReportedByItsFullPathAndKept)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("Sorvane_R.ini");
    const QByteArray original = QByteArrayLiteral("[SET]\nM_LEFT=7\n");
    WriteBytes(readOnly.toStdString(), original);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString folderInPlace = dir.filePath("folder/Sorvane_R.ini");
    ASSERT_TRUE(QDir().mkpath(folderInPlace));

    OptionSet options;
    for (const QString &path : {readOnly, folderInPlace}) {
        SCOPED_TRACE(path.toStdString());
        try {
            SaveSettingsFile(path, options);
            ADD_FAILURE() << "the write was reported as done";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.message(), path + QStringLiteral(" に書き込めません"));
        }
    }
    // A failed save leaves the old bytes and the folder as they were.
    EXPECT_EQ(ReadBytes(readOnly.toStdString()), original);
    EXPECT_TRUE(QFileInfo(folderInPlace).isDir());
    // Hidden files are listed too, so any file the save left behind would show up beside the
    // original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sorvane_R.ini"});
}

TEST(SettingsFile, TheMessageNamesTheAbsolutePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Sorvane_R.ini"));
    // Saving by a relative name must still report the absolute path.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::optional<QString> message;
    try {
        SaveSettingsFile("Sorvane_R.ini", OptionSet());
    } catch (const Failure &failure) {
        message = failure.message();
    }
    // The old working folder is restored before the check, so a failed expectation does not leave
    // the process in the temporary folder.
    QDir::setCurrent(previous);
    EXPECT_EQ(message, QDir(dir.path()).absoluteFilePath("Sorvane_R.ini") + QStringLiteral(" に書き込めません"));
}

TEST(WindowPlacement, StaysWhereStoredUnlessOffEveryScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize window(700, 500);
    // A window that overlaps any screen by even a pixel stays put: at (-699, -499) a 700x500
    // window covers pixel (0, 0). Otherwise it is pulled inside the screens: from x 5000 to 3200 -
    // 700 = 2500, from y 1100 to 1024 - 500 = 524, from y 3000 to 1080 - 500 = 580.
    const std::tuple<QPoint, QPoint, const char *> cases[] = {
        {{20, 20}, {20, 20}, "on the first screen"},
        {{2800, 600}, {2800, 600}, "partly beyond the second screen's right edge"},
        {{-699, -499}, {-699, -499}, "one pixel on the first screen"},
        {{1800, 1050}, {1800, 1050}, "across both screens, partly below"},
        {{-700, 100}, {0, 100}, "just left of the first screen"},
        {{-5000, -5000}, {0, 0}, "far above and left"},
        {{5000, 300}, {2500, 300}, "right of the second screen, where a third one was"},
        {{2000, 1100}, {2000, 524}, "below the second screen"},
        {{100, 3000}, {100, 580}, "below the first screen"},
    };
    for (const auto &[stored, expected, what] : cases)
        EXPECT_EQ(PlaceOnScreens(stored, window, screens), expected) << what;
}

TEST(WindowPlacement, AWindowLargerThanTheScreenKeepsItsTopLeftOnIt)
{
    // A window larger than the screen has its top-left put on the screen's top-left; with no
    // screens the stored point is returned unchanged.
    EXPECT_EQ(PlaceOnScreens({3000, 3000}, QSize(1000, 900), {QRect(0, 0, 800, 600)}), QPoint(0, 0));
    EXPECT_EQ(PlaceOnScreens({3000, 3000}, QSize(1000, 900), {QRect(-800, 100, 800, 600)}), QPoint(-800, 100));
    EXPECT_EQ(PlaceOnScreens({3000, 3000}, QSize(300, 200), {}), QPoint(3000, 3000)) << "no screen known";
}

} // namespace
