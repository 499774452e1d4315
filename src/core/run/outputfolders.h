#pragma once

#include "failures.h"

#include <filesystem>
#include <vector>

namespace sorvane {

class OptionSet;

// Once per run, before the first source: in modes 2 and 3 creates the
// destination folder with every missing folder above it. Throws Failure when
// those modes have no folder text.
void PrepareDestinationFolder(const OptionSet &options);

// The folders a run in mode 3 makes below the destination, each just before
// a source is converted into it. Those still empty at the end of the run
// (every conversion into them failed or was stopped) are removed again, so
// the run leaves only the folders its outputs needed.
class OutputFolders
{
public:
    // In mode 3 makes the missing folders above `output`. Returns why one
    // cannot be made, or kind None.
    FailureReason make(const OptionSet &options, const std::filesystem::path &output);
    // Removes the folders made here that are empty.
    void removeEmpty();

private:
    std::vector<std::filesystem::path> m_made;
};

// In mode 2, makes the folder of an output decided beforehand, with every
// missing folder above it, as a run makes its destination folder (mode 3
// makes each output's folders as it converts, see OutputFolders). A folder
// that cannot be made shows up as the conversion's failure.
void PrepareOutputFolder(const OptionSet &options, const std::filesystem::path &output);

} // namespace sorvane
