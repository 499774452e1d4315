/*
 * Turns main-window control values into its rules: whether the folder field is enabled, the cue
 * colours of audio lists and range fields, the cleaned destination folder, and the parsing of
 * number fields. The functions keep no state between calls.
 */
#include "options/windowrules.h"

#include "options/optionset.h"
#include "paths/pathtext.h"

namespace sorvane {

bool DestinationFolderEnabled(int destinationModeIndex)
{
    return IntoChosenFolder(DestinationModeOfRow(destinationModeIndex));
}

quint32 ListCueColour(int itemIndex)
{
    return itemIndex == 0 ? CueWhite : ListCue;
}

quint32 TimeCueColour(int value)
{
    return value > 0 ? TimeCue : CueWhite;
}

std::filesystem::path CleanFolderPath(const std::filesystem::path &folder)
{
    std::filesystem::path::string_type text = folder.native();
    // The loop stops at one character, so "/" stays the root and "///" becomes "/".
    while (text.size() > 1 && (text.back() == '/' || text.back() == std::filesystem::path::preferred_separator))
        text.pop_back();
    return text;
}

std::filesystem::path FolderFromField(const QString &fieldText, const std::filesystem::path &current)
{
    const std::filesystem::path typed = CleanFolderPath(PathFromQt(fieldText));
    // Comparing the displayed text keeps `current`'s own bytes while the field only shows them
    // decoded.
    return DisplayPath(typed) == DisplayPath(current) ? current : typed;
}

std::optional<int> ParseNumberField(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

int NumberFieldValue(const QString &text)
{
    return ParseNumberField(text).value_or(0);
}

} // namespace sorvane
