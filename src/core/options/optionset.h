#pragma once

#include "options/optionlist.h"

#include <QPoint>
#include <QString>

#include <array>
#include <filesystem>

namespace sorvane {

// Where a run puts its outputs: the rows of the destination list C1_02, in order.
enum class DestinationMode {
    Beside,            // beside the source, a new name when the name is taken
    BesideOverwriting, // beside the source, replacing what lies there
    IntoFolder,        // into the chosen folder C1_03, a new name when the name is taken
    IntoFolderTree,    // into C1_03, each source below the folders that lie between
                       // it and the deepest folder holding the whole list
    InStep,            // as IntoFolderTree, keeping C1_03 in step with the sources:
                       // only what changed is converted (see SyncRecord)
};

// Every value the main window's option controls hold, under the controls'
// names (which are also the settings file's keys). The window shows it; the
// headless front end fills it from the settings file; the run reads it.
class OptionSet
{
public:
    // Fills the lists in their built order; no row is chosen anywhere.
    OptionSet();
    OptionSet(const OptionSet &) = delete;
    OptionSet &operator=(const OptionSet &) = delete;

    static constexpr int RangeFieldCount = 6;
    // Upper bound of each range field: hours 0-99, minutes and seconds 0-59.
    static constexpr std::array<int, RangeFieldCount> RangeFieldMaximum{99, 59, 59, 99, 59, 59};

    QPoint position{20, 20};          // main window's left and top
    OptionList C1_02;                 // destination mode
    std::filesystem::path C1_03;      // destination folder, as the file system's bytes
    OptionList C2_00;                 // presets
    OptionList C3_01;                 // format and codec
    OptionList C3_02;                 // bit rate
    OptionList C3_03;                 // sample rate
    OptionList C3_04;                 // channels
    OptionList C3_05;                 // volume
    bool C4_C1 = false;               // multithreaded encoding (CheckBox1)
    bool C4_C5 = false;               // time range on (CheckBox5)
    bool C4_C6 = false;               // pictures and tags carried over (CheckBox6)
    std::array<int, RangeFieldCount> C4_01{}; // range start h m s, range length h m s

    // The destination mode a run uses (see DestinationModeOfRow).
    DestinationMode destinationMode() const;
};

// The mode of a row of the destination list C1_02; no row (-1) counts as
// Beside.
DestinationMode DestinationModeOfRow(int row);

// Whether a destination mode puts the outputs into the chosen folder C1_03,
// and whether it keeps the sources' folders below it.
bool IntoChosenFolder(DestinationMode mode);
bool KeepsFolderTree(DestinationMode mode);

// Copies every value the settings file keeps (the chosen rows, not the rows)
// from one set to another.
void CopyChoices(const OptionSet &from, OptionSet &to);

// The row a run reads from an audio list: no chosen row counts as row 0,
// "keep what the source has".
int EffectiveRow(const OptionList &list);

// The list that must have a chosen row before a run may start, or nullptr
// when the run may start. Only the format list is such a list: with none
// chosen, each source would be copied unchanged into a second file beside
// it. The other lists read no row as row 0 to good purpose: the audio lists
// keep what the source has, and the destination mode puts each output beside
// its source, never replacing a file.
const OptionList *ListToChooseBeforeRun(const OptionSet &options);

} // namespace sorvane
