#pragma once

#include "failures.h"
#include "system/platform.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace sorvane {

// The converter writes to a hidden name beside the output until it is done:
// PartialNamePrefix, PartialRandomLength letters and digits, the output's extension.
inline constexpr std::string_view PartialNamePrefix = ".sorvane-";
inline constexpr std::size_t PartialRandomLength = 10;

// The hidden files converters write until their output is complete (see
// PartialNamePrefix), and how every copy of the program tells a live one
// from one left behind by a program that was killed or lost its power.
//
// The converter creates its partial file itself: in the modes that never
// overwrite it is not told to replace a file, so nothing may lie at that
// name before it starts, and the file cannot be locked beforehand. So:
//
// - From before its converter starts, a conversion holds a shared lock on
//   the partial's folder. Once the converter has created the file (seen when
//   it first reports on its error stream), the conversion locks the file
//   itself and lets go of the folder. Until the conversion ends, its partial
//   is always covered by one of the two locks.
// - A clean-up of a folder first takes the folder's lock alone, which it
//   gets only while no conversion of any copy is between start and file
//   lock there. Then every live partial in the folder is locked, so each
//   partial whose lock it gets is left over, and goes.
//
// The system drops the locks of a program that ends however it ends, so what
// it left behind is cleared by the next run that writes into that folder.

// Whether the file's name is that of a partial file.
bool IsPartialName(const std::filesystem::path &file);
// Whether the file is one of the program's own in an output folder, never a
// source: a partial file, or the folder-sync mode's record or its lock.
bool IsWorkFileName(const std::filesystem::path &file);
// A partial name beside `output`, ending in its extension, that no file holds.
std::filesystem::path PartialPathFor(const std::filesystem::path &output);

// Moves a finished partial file to its output's name, dated `sourceTime`
// and on the disk first. With `replace` a file at that name is replaced
// (unless write-protected) and its permissions carry over; without, a taken
// name is left as it is. Why that failed, or kind None.
FailureReason PlacePartialOutput(const std::filesystem::path &partial, const std::filesystem::path &output,
                                 std::filesystem::file_time_type sourceTime, bool replace);

// A conversion's claim on its partial file, for as long as the object lives.
class PartialClaim
{
public:
    // Takes the folder's shared lock; waits while a clean-up holds it.
    explicit PartialClaim(std::filesystem::path partial);

    // Locks the partial file once the converter has created it, and then
    // lets go of the folder. Cheap to call again.
    void lockCreatedFile();

private:
    std::filesystem::path m_partial;
    PathLock m_folder;
    PathLock m_file;
};

// Removes the partial files in `folder` that no conversion of any copy of
// the program claims; leaves everything when some conversion is about to
// create one there.
void RemoveStalePartials(const std::filesystem::path &folder);

} // namespace sorvane
