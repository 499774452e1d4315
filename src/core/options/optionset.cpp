/*
 * Builds the option lists and fills them from the catalogue. It also holds the rules that turn
 * chosen rows into what a run does: the destination mode from C1_02's row, the row an audio list
 * counts as chosen, and the list that must be chosen before a run. CopyChoices moves only chosen
 * indexes and plain values between two sets, since OptionSet itself cannot be copied.
 */
#include "options/optionset.h"

#include "options/catalogue.h"

namespace sorvane {
namespace {

using Catalogue::LightGrey;
using Catalogue::PaleCyan;
using Catalogue::White;

} // namespace

OptionSet::OptionSet()
    : C1_02(QStringLiteral("C1_02"), 142, {{122, White}, {160, LightGrey}})
    , C2_00(QStringLiteral("C2_00"), 340,
            {{140, White}, {60, LightGrey}, {60, PaleCyan}, {60, PaleCyan}, {60, PaleCyan}, {60, PaleCyan}})
    , C3_01(QStringLiteral("C3_01"), 132, {{112, White}, {100, LightGrey}, {220, White}})
    , C3_02(QStringLiteral("C3_02"), 132, {{112, White}, {110, LightGrey}})
    , C3_03(QStringLiteral("C3_03"), 132, {{112, White}, {120, LightGrey}})
    , C3_04(QStringLiteral("C3_04"), 132, {{112, White}, {110, LightGrey}})
    , C3_05(QStringLiteral("C3_05"), 132, {{112, White}, {110, LightGrey}})
{
    Catalogue::FillDestinationModes(C1_02);
    Catalogue::FillPresetHeader(C2_00);
    Catalogue::FillFormats(C3_01);
    Catalogue::FillBitRates(C3_02);
    Catalogue::FillSampleRates(C3_03);
    Catalogue::FillChannels(C3_04);
    Catalogue::FillVolumes(C3_05);
}

DestinationMode OptionSet::destinationMode() const
{
    return DestinationModeOfRow(C1_02.itemIndex());
}

DestinationMode DestinationModeOfRow(int row)
{
    // -1 (no row) becomes 0, which is Beside. Other rows map by position, so row 4 is InStep.
    return DestinationMode(qMax(row, 0));
}

bool IntoChosenFolder(DestinationMode mode)
{
    return mode == DestinationMode::IntoFolder || KeepsFolderTree(mode);
}

bool KeepsFolderTree(DestinationMode mode)
{
    return mode == DestinationMode::IntoFolderTree || mode == DestinationMode::InStep;
}

void CopyChoices(const OptionSet &from, OptionSet &to)
{
    to.position = from.position;
    for (OptionList OptionSet::*list : {&OptionSet::C1_02, &OptionSet::C2_00, &OptionSet::C3_01, &OptionSet::C3_02,
                                        &OptionSet::C3_03, &OptionSet::C3_04, &OptionSet::C3_05})
        (to.*list).setItemIndex((from.*list).itemIndex());
    to.C1_03 = from.C1_03;
    to.C4_C1 = from.C4_C1;
    to.C4_C5 = from.C4_C5;
    to.C4_C6 = from.C4_C6;
    to.C4_01 = from.C4_01;
}

int EffectiveRow(const OptionList &list)
{
    return qMax(list.itemIndex(), 0);
}

const OptionList *ListToChooseBeforeRun(const OptionSet &options)
{
    // Returns C3_01 itself when it has no chosen row.
    return options.C3_01.itemIndex() < 0 ? &options.C3_01 : nullptr;
}

} // namespace sorvane
