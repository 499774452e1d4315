// Looking up many names in few folders gives the file system's own answers,
// whether a name is asked about alone, through the open folder, or from the
// folder's names read at once.

#include "batchsupport.h"
#include "paths/folderlookup.h"
#include "paths/pathtext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <vector>

using namespace sorvane;
using batchsupport::Folder;
namespace fs = std::filesystem;

namespace {

// A folder holding each kind of name, behind `fillers` plain files.
struct KindsFolder
{
    explicit KindsFolder(int fillers)
    {
        for (int index = 0; index < fillers; ++index)
            names.push_back("filler " + std::to_string(index) + ".wav");
        for (const std::string &name : names)
            std::ofstream(folder / name) << "x";
        std::ofstream(folder / "file.wav") << "x";
        std::ofstream(folder / "bytes \x89\xb9.wav") << "x";
        fs::create_directory(folder / "sub");
        fs::create_symlink("file.wav", folder / "link to file");
        fs::create_symlink("sub", folder / "link to folder");
        fs::create_symlink("nowhere", folder / "dangling link");
        ::mkfifo((folder / "fifo").c_str(), 0600);
        // The names of this folder first, then paths that lead elsewhere.
        for (const std::string &name : std::initializer_list<std::string>{"file.wav", "bytes \x89\xb9.wav", "sub", "link to file", "link to folder",
                                        "dangling link", "fifo", "missing.wav", "FILE.WAV", ".", "..",
                                        std::string("file.wav\0cut", 12), "file.wav/inside", "sub/",
                                        "missing/file.wav", "sub/.."})
            names.push_back(name);
    }

    Folder folder;
    std::vector<std::string> names;
};

void ExpectSameAnswers(FolderLookup &lookup, const fs::path &folder, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        const fs::path path = folder / name;
        std::error_code error;
        EXPECT_EQ(lookup.status(PathByteString(path)).type(), fs::status(path, error).type()) << name;
        EXPECT_EQ(lookup.linkStatus(PathByteString(path)).type(), fs::symlink_status(path, error).type()) << name;
    }
}

TEST(FolderLookup, AnswersAsTheFileSystemDoes)
{
    // Few names are looked up one by one; many are answered from the folder's names.
    for (const int fillers : {0, 1, 40}) {
        SCOPED_TRACE(fillers);
        const KindsFolder kinds(fillers);
        FolderLookup lookup;
        ExpectSameAnswers(lookup, kinds.folder.path(), kinds.names);
    }
}

TEST(FolderLookup, ReadsAFolderAgainWhenItComesBack)
{
    const KindsFolder first(40);
    const KindsFolder second(40);
    FolderLookup lookup;
    ExpectSameAnswers(lookup, first.folder.path(), first.names);
    ExpectSameAnswers(lookup, second.folder.path(), second.names);
    std::ofstream(first.folder / "made later.wav") << "x";
    fs::remove(first.folder / "file.wav");
    ExpectSameAnswers(lookup, first.folder.path(), {"made later.wav", "file.wav"});
    ExpectSameAnswers(lookup, first.folder.path(), first.names);
}

TEST(FolderLookup, TakesPathsWithoutAFolderFromTheWorkingFolder)
{
    const KindsFolder kinds(40);
    const fs::path before = fs::current_path();
    fs::current_path(kinds.folder.path());
    FolderLookup lookup;
    ExpectSameAnswers(lookup, {}, kinds.names);
    fs::current_path(before);
}

} // namespace
