/*
 * Creates output folders for the destination modes. PrepareDestinationFolder makes the chosen
 * folder once per run. OutputFolders makes each output's subfolders in the folder-tree mode and
 * records the ones it created, so those left empty can be removed. PrepareOutputFolder makes the
 * folder of an output decided beforehand. Errors are ignored everywhere except
 * OutputFolders::make, where a folder that cannot be made becomes the source's failure.
 */
#include "run/outputfolders.h"

#include "failure.h"
#include "options/optionset.h"
#include "run/outputchecks.h"

#include <QCoreApplication>

namespace sorvane {

namespace fs = std::filesystem;

void PrepareDestinationFolder(const OptionSet &options)
{
    if (!IntoChosenFolder(options.destinationMode()))
        return;
    if (options.C1_03.empty())
        throw Failure(QCoreApplication::translate("Messages", "保存先のフォルダが指定されていません"));
    std::error_code ignored; // a folder that cannot be made shows up as each conversion's failure
    std::filesystem::create_directories(options.C1_03, ignored);
}

FailureReason OutputFolders::make(const OptionSet &options, const std::filesystem::path &output)
{
    if (!KeepsFolderTree(options.destinationMode()))
        return {};
    std::vector<fs::path> missing; // deepest first
    std::error_code error;
    // The climb stops at the first folder that exists, or at a root; symlink_status makes a
    // dangling link count as existing, so nothing is created over it.
    for (fs::path folder = output.parent_path();
         folder.has_relative_path() && !fs::exists(fs::symlink_status(folder, error)); folder = folder.parent_path())
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        // create_directory returns false without an error when the folder already exists; such a
        // folder is not recorded and so is never removed here.
        if (fs::create_directory(*folder, error))
            m_made.push_back(*folder);
        else if (error)
            return ReasonOf(FailureKind::OutputFolderNotMade, error);
    }
    return {};
}

void OutputFolders::removeEmpty()
{
    std::error_code ignored; // a folder that holds something stays
    // Going in reverse removes the deepest folders first, so a parent is empty by the time it is
    // reached; removing a folder that still holds something fails silently.
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder) // each was made after those above it
        if (fs::is_directory(fs::symlink_status(*folder, ignored)))
            fs::remove(*folder, ignored);
    m_made.clear();
}

void PrepareOutputFolder(const OptionSet &options, const std::filesystem::path &output)
{
    if (options.destinationMode() != DestinationMode::IntoFolder)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(output.parent_path(), ignored);
}

} // namespace sorvane
