/*
 * Maps each stored option to one table entry that holds its section, its key and function pointers
 * for writing, applying and bounding it. Loading, saving, listing assignments and checking
 * command-line values all walk that one table in the same order. Loading reads each key from an
 * IniFile, falls back to the option's own written text, and passes the value through the entry's
 * apply function. Command-line keys are looked up by name without regard to case and are unwrapped
 * by the file's reading rule before they are applied or checked. Placing the window on the screens
 * is a separate helper.
 */
#include "settings/settings.h"

#include "failure.h"
#include "options/windowrules.h"
#include "paths/pathtext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>

namespace sorvane {
namespace {

// The numbers a key takes from the command line, and how a refusal words them.
struct Numbers
{
    // Both bounds are inclusive: SettingRefusal accepts a number n only when lowest <= n <=
    // highest.
    int lowest;
    int highest;
    // Ends the refusal text "<key> takes <wording>".
    QString wording;
};

// One key: where it stands, the text written for it, how a read value is
// applied, and the numbers it takes (none for the folder text, which takes any text).
struct Setting
{
    QString section;
    QString key;
    // Gives the bytes SaveSettings writes for the key; LoadSettings also feeds them to apply when
    // the file lacks the key.
    QByteArray (*written)(const OptionSet &options);
    // Gets the raw value; every number-taking apply ignores a value that ParseProfileInteger
    // cannot read, and only the folder entry uses the application folder.
    void (*apply)(OptionSet &options, const QByteArray &value, const QString &applicationFolder);
    // Null only for the folder entry, and SettingRefusal then accepts any value.
    Numbers (*numbers)(const OptionSet &options);
};

// Spans the whole int range, so a position key is refused only when its value is no integer.
Numbers AnyWholeNumber(const OptionSet &)
{
    return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), QStringLiteral("a whole number")};
}

// One coordinate of the window's position.
template <int &(QPoint::*Coordinate)()>
Setting PositionSetting(const QString &key)
{
    // Both coordinates sit in section SET; the member pointer picks rx or ry, and since each
    // returns a reference, the same template both reads and assigns the coordinate.
    return {QStringLiteral("SET"), key,
            [](const OptionSet &options) {
                // Copied because rx() and ry() are not const, and options is const here.
                QPoint position = options.position;
                return QByteArray::number((position.*Coordinate)());
            },
            [](OptionSet &options, const QByteArray &value, const QString &) {
                if (const std::optional<int> number = ParseProfileInteger(value))
                    (options.position.*Coordinate)() = *number;
            },
            AnyWholeNumber};
}

// A list takes one of its rows, or -1, which the settings file writes for
// "no row chosen": giving it clears a choice the file or a preset made.
template <OptionList OptionSet::*List>
Setting ListSetting(const QString &section, const QString &key)
{
    return {section, key,
            [](const OptionSet &options) { return QByteArray::number((options.*List).itemIndex()); },
            [](OptionSet &options, const QByteArray &value, const QString &) {
                // The index goes to setItemIndex without a check; only the command line is held to
                // the list's rows, through the numbers below.
                if (const std::optional<int> index = ParseProfileInteger(value))
                    (options.*List).setItemIndex(*index);
            },
            [](const OptionSet &options) {
                // For a list of 3 rows, lastRow is 2, so -1 to 2 are accepted and the text reads
                // "a row from 0 to 2 (or -1 for none)"; an empty list accepts only -1.
                const int lastRow = (options.*List).rowCount() - 1;
                return Numbers{-1, lastRow, QStringLiteral("a row from 0 to %1 (or -1 for none)").arg(lastRow)};
            }};
}

// Check boxes, all in SET4, written as 1 or 0.
template <bool OptionSet::*Box>
Setting BoxSetting(const QString &key)
{
    return {QStringLiteral("SET4"), key,
            [](const OptionSet &options) { return QByteArray::number(options.*Box ? 1 : 0); },
            [](OptionSet &options, const QByteArray &value, const QString &) {
                // Any readable number other than 0 ticks the box, so "2" and "-1" both tick it;
                // only the command line is held to 0 or 1.
                if (const std::optional<int> ticked = ParseProfileInteger(value))
                    options.*Box = *ticked != 0;
            },
            [](const OptionSet &) { return Numbers{0, 1, QStringLiteral("0 or 1")}; }};
}

// Field counts from 0 but the key counts from 1: RangeSetting<0> is C4_01_1 and RangeSetting<5> is
// C4_01_6.
template <int Field>
Setting RangeSetting()
{
    return {QStringLiteral("SET4"), QStringLiteral("C4_01_%1").arg(Field + 1),
            [](const OptionSet &options) { return QByteArray::number(options.C4_01[Field]); },
            [](OptionSet &options, const QByteArray &value, const QString &) {
                // A stored value outside the range is clamped, not dropped: with a maximum of 10,
                // "15" becomes 10 and "-3" becomes 0.
                if (const std::optional<int> number = ParseProfileInteger(value))
                    options.C4_01[Field] = std::clamp(*number, 0, OptionSet::RangeFieldMaximum[Field]);
            },
            [](const OptionSet &) {
                const int highest = OptionSet::RangeFieldMaximum[Field];
                return Numbers{0, highest, QStringLiteral("a number from 0 to %1").arg(highest)};
            }};
}

// At most FolderTextLimit characters of the stored folder, as its bytes. A
// name that is not UTF-8 is cut by bytes, as in an 8-bit code page.
std::filesystem::path FolderText(const QByteArray &value)
{
    // Text that is not valid UTF-8 falls back to its first FolderTextLimit bytes, taken as they
    // are.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(value);
    if (utf8.hasError())
        return PathFromBytes(value.left(FolderTextLimit));
    text.truncate(FolderTextLimit);
    // Cutting at 2047 UTF-16 units can leave only the first half of a surrogate pair at the end;
    // dropping it leaves 2046 units of whole characters.
    if (text.size() == FolderTextLimit && text.back().isHighSurrogate())
        text.chop(1);
    return PathFromBytes(text.toUtf8());
}

const std::array<Setting, 19> &Settings()
{
    // The order counts: loading applies and saving writes in this order, so keys missing from a
    // file are appended in it and C4_C6 comes last.
    static const std::array<Setting, 19> settings{
        PositionSetting<&QPoint::rx>(QStringLiteral("M_LEFT")),
        PositionSetting<&QPoint::ry>(QStringLiteral("M_TOP")),
        Setting{QStringLiteral("SET1"), QStringLiteral("C1_03"),
                [](const OptionSet &options) { return PathBytes(options.C1_03); },
                [](OptionSet &options, const QByteArray &value, const QString &applicationFolder) {
                    // A stored folder that cleans to nothing gives way to the application folder,
                    // which is cleaned the same way.
                    options.C1_03 = CleanFolderPath(FolderText(value));
                    if (options.C1_03.empty())
                        options.C1_03 = CleanFolderPath(PathFromQt(applicationFolder));
                },
                nullptr},
        ListSetting<&OptionSet::C1_02>(QStringLiteral("SET1"), QStringLiteral("C1_02")),
        ListSetting<&OptionSet::C2_00>(QStringLiteral("SET2"), QStringLiteral("C2_00")),
        ListSetting<&OptionSet::C3_01>(QStringLiteral("SET3"), QStringLiteral("C3_01")),
        ListSetting<&OptionSet::C3_02>(QStringLiteral("SET3"), QStringLiteral("C3_02")),
        ListSetting<&OptionSet::C3_03>(QStringLiteral("SET3"), QStringLiteral("C3_03")),
        ListSetting<&OptionSet::C3_04>(QStringLiteral("SET3"), QStringLiteral("C3_04")),
        ListSetting<&OptionSet::C3_05>(QStringLiteral("SET3"), QStringLiteral("C3_05")),
        BoxSetting<&OptionSet::C4_C1>(QStringLiteral("C4_C1")),
        BoxSetting<&OptionSet::C4_C5>(QStringLiteral("C4_C5")),
        RangeSetting<0>(),
        RangeSetting<1>(),
        RangeSetting<2>(),
        RangeSetting<3>(),
        RangeSetting<4>(),
        RangeSetting<5>(),
        // After the first eighteen keys, which keep their places.
        BoxSetting<&OptionSet::C4_C6>(QStringLiteral("C4_C6")),
    };
    return settings;
}

// The keys differ even without regard to case, so at most one entry matches.
const Setting *SettingNamed(const QString &key)
{
    for (const Setting &setting : Settings()) {
        if (setting.key.compare(key, Qt::CaseInsensitive) == 0)
            return &setting;
    }
    return nullptr;
}

// Gives the empty stretch between the spans [startA, endA] and [startB, endB] on one axis, or 0
// when they overlap or touch. It works in 64 bits so that differences of extreme ints cannot
// overflow; for example, 0..9 and 15..20 give 15 - 9 = 6.
qint64 Gap(int startA, int endA, int startB, int endB)
{
    return std::max<qint64>({0, qint64(startB) - endA, qint64(startA) - endB});
}

// Squared distance between two rectangles; 0 when they touch or overlap.
qint64 Distance(const QRect &a, const QRect &b)
{
    // right() and bottom() are the last pixel inside the rectangle, so both ends of each span are
    // inclusive.
    const qint64 dx = Gap(a.left(), a.right(), b.left(), b.right());
    const qint64 dy = Gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

} // namespace

void LoadSettings(const IniFile &file, OptionSet &options, const QString &applicationFolder)
{
    // A missing key reads as the option's current value.
    for (const Setting &setting : Settings()) {
        // written(options) is computed before apply runs, so a missing key sends the option's
        // current text back through apply.
        const QByteArray value = file.value(setting.section, setting.key).value_or(setting.written(options));
        setting.apply(options, value, applicationFolder);
    }
}

void LoadSettingsFile(const QString &path, OptionSet &options, const QString &applicationFolder)
{
    // When load() gives nothing, the file is read as empty, and every option is fed its own text
    // back.
    LoadSettings(IniFile::load(path).value_or(IniFile()), options, applicationFolder);
}

void LoadStartingOptions(OptionSet &options, const PresetFile *presets, const IniFile &settings,
                         const QString &applicationFolder)
{
    // The preset names are filled in first, so the stored C2_00 index is applied to the list that
    // already holds them.
    if (presets)
        presets->fillPresetList(options.C2_00);
    LoadSettings(settings, options, applicationFolder);
}

void SaveSettings(IniFile &file, const OptionSet &options)
{
    for (const Setting &setting : Settings())
        file.setValue(setting.section, setting.key, setting.written(options));
}

QList<QByteArray> SettingAssignments(const OptionSet &options)
{
    QList<QByteArray> assignments;
    for (const Setting &setting : Settings())
        assignments.append(setting.key.toLatin1() + '=' + setting.written(options));
    return assignments;
}

void SaveSettingsFile(const QString &path, const OptionSet &options)
{
    // A file that cannot be read and one that cannot be replaced end in the same Failure; save()
    // refuses without touching the file.
    std::optional<IniFile> file = IniFile::load(path);
    if (file) {
        SaveSettings(*file, options);
        if (file->save(path))
            return;
    }
    throw Failure(QCoreApplication::translate("Messages", "%1 に書き込めません").arg(QFileInfo(path).absoluteFilePath()));
}

bool ApplySetting(OptionSet &options, const QString &key, const QByteArray &value, const QString &applicationFolder)
{
    const Setting *setting = SettingNamed(key);
    if (setting)
        setting->apply(options, UnwrapProfileValue(value), applicationFolder);
    return setting != nullptr;
}

QString SettingRefusal(const OptionSet &options, const QString &key, const QByteArray &value)
{
    const Setting *setting = SettingNamed(key);
    if (!setting) {
        QStringList keys;
        for (const Setting &each : Settings())
            keys.append(each.key);
        // An unknown key is answered with the list of all the table's keys in table order.
        return QStringLiteral("%1 is not a settings key; they are %2").arg(key, keys.join(QStringLiteral(", ")));
    }
    // The folder entry takes any text.
    if (!setting->numbers)
        return {};
    const Numbers numbers = setting->numbers(options);
    // For C4_C1, "1" and " '0' " pass, while "2" and "1x" give "C4_C1 takes 0 or 1", with the
    // table's spelling of the key.
    const std::optional<int> number = ParseProfileInteger(UnwrapProfileValue(value));
    if (number && *number >= numbers.lowest && *number <= numbers.highest)
        return {};
    return QStringLiteral("%1 takes %2").arg(setting->key, numbers.wording);
}

QPoint PlaceOnScreens(QPoint stored, QSize window, const QList<QRect> &screenGeometries)
{
    // A window of zero size counts as 1 by 1, so that intersects() has an area to test.
    const QRect placed(stored, window.expandedTo(QSize(1, 1)));
    // With no screens known, the stored place is kept.
    if (screenGeometries.isEmpty()
        || std::any_of(screenGeometries.begin(), screenGeometries.end(),
                       [&](const QRect &screen) { return screen.intersects(placed); }))
        return stored;
    // Picks the screen with the smallest squared gap; among equal gaps, the first in the list
    // wins.
    const QRect nearest = *std::min_element(
        screenGeometries.begin(), screenGeometries.end(),
        [&](const QRect &a, const QRect &b) { return Distance(placed, a) < Distance(placed, b); });
    // Limits x so the window's right edge stays on the screen, then raises it to the screen's left
    // edge, which wins when the window is wider than the screen. For a screen at 0 that is 1920
    // wide and a window 800 wide stored at x 2500: min(2500, 1120) = 1120, and max(0, 1120) =
    // 1120.
    const int left = std::max(nearest.left(), std::min(stored.x(), nearest.left() + nearest.width() - placed.width()));
    const int top = std::max(nearest.top(), std::min(stored.y(), nearest.top() + nearest.height() - placed.height()));
    return {left, top};
}

} // namespace sorvane
