#pragma once

#include "options/optionset.h"
#include "options/presets.h"
#include "settings/inifile.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace sorvane {

// The settings file keeps the window position and every option under the
// controls' names, in five sections: SET (M_LEFT, M_TOP), SET1 (C1_03, C1_02),
// SET2 (C2_00), SET3 (C3_01 to C3_05), SET4 (C4_C1, C4_C5, C4_01_1 to C4_01_6, then C4_C6). C4_C6,
// the pictures-and-tags box, comes after the first eighteen keys, which keep
// their places; a file without it leaves the box as it is (clear at a start).

// The most of the folder text (C1_03) that is read back.
constexpr int FolderTextLimit = 2047;

// Applies every key in order; a missing key or a value that does not read
// leaves its option as it was. A list index naming no row leaves no row
// chosen, a check box is ticked by any value but 0, a range field is clamped
// to its range, and the folder text is cleaned and, when empty, becomes the
// application folder.
void LoadSettings(const IniFile &file, OptionSet &options, const QString &applicationFolder);
// The same from a file on disk; a file that cannot be read counts as missing.
void LoadSettingsFile(const QString &path, OptionSet &options, const QString &applicationFolder);

// The options both front ends start from: the preset file's names (when it
// could be read) as the preset list's rows, then the stored settings over
// the defaults.
void LoadStartingOptions(OptionSet &options, const PresetFile *presets, const IniFile &settings,
                         const QString &applicationFolder);

// Writes every key in order: lists as their chosen index (-1 for none),
// check boxes as 1 or 0.
void SaveSettings(IniFile &file, const OptionSet &options);
// Every key with the value SaveSettings() writes for it, as --set KEY=VALUE
// of sorvane-batch takes it: the options on another machine.
QList<QByteArray> SettingAssignments(const OptionSet &options);
// Writes every key into the file at `path`, keeping its other lines; throws
// Failure "<path> に書き込めません" when the file cannot be replaced, and then
// leaves it as it was.
void SaveSettingsFile(const QString &path, const OptionSet &options);

// Applies one key as if the line "key=value" stood in the settings file (the
// value as bytes, so a folder keeps a name that is not UTF-8); the key's name
// matches without regard to case. False for a key that is not one
// of the settings.
bool ApplySetting(OptionSet &options, const QString &key, const QByteArray &value, const QString &applicationFolder);

// Why the command line may not give `value` to `key`, or empty text when it
// may. The command line is strict where the settings file is forgiving: a
// key that is not one of the settings, a value that is no whole number (read
// as the file reads it) for a key that takes one, a list row that `options`
// do not have, a check box other than 0 or 1, and a range field outside its
// range are all refused, each with the numbers the key takes.
QString SettingRefusal(const OptionSet &options, const QString &key, const QByteArray &value);

// Where a window of `window` size stored at `stored` goes: where it was when
// any part of it is on one of the screens; otherwise wholly onto the nearest
// screen, as near to the stored place as fits.
QPoint PlaceOnScreens(QPoint stored, QSize window, const QList<QRect> &screenGeometries);

} // namespace sorvane
