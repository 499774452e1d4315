/*
 * Tests DecideAppFiles, which chooses where the preset, settings and readme files live. The
 * fixture builds a temporary tree: an executable folder, an empty config location and a read-only
 * installed data folder holding the shipped preset file and a readme. Each test calls
 * DecideAppFiles, then checks the chosen paths and what was created on disk. TearDown gives the
 * data folder write permission back so that the temporary tree can be removed.
 */
#include "settings/appfiles.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sorvane::AppFiles;
using sorvane::DecideAppFiles;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// The shipped preset contents, compared byte for byte with the user's seeded copy.
const QByteArray ShippedPresets = QByteArrayLiteral("MP3 128k,MP3,2,LIBMP3LAME,44100,128\r\n");
constexpr auto ReadOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
// A folder also needs its execute bits to be entered and its files read.
constexpr auto ReadOnlyFolder = ReadOnly | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

std::string Path(const QString &path)
{
    return path.toStdString();
}

// An executable's folder, a user's configuration folder and an installed data
// folder that, as installed, can only be read.
class AppFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(executableFolder) && QDir().mkpath(dataFolder));
        WriteBytes(Path(dataFolder + "/profile.txt"), ShippedPresets);
        WriteBytes(Path(dataFolder + "/Readme.txt"), "readme");
        ASSERT_TRUE(QFile::setPermissions(dataFolder + "/profile.txt", ReadOnly));
        // The folder is made read-only only after its files are written.
        ASSERT_TRUE(QFile::setPermissions(dataFolder, ReadOnlyFolder));
    }
    void TearDown() override { QFile::setPermissions(dataFolder, ReadOnlyFolder | QFile::WriteOwner); }

    // Uses DecideAppFiles' default for the user folder, which, as the tests show, seeds the user's
    // preset copy.
    AppFiles decide() const { return DecideAppFiles(executableFolder, configFolder, dataFolder); }

    QTemporaryDir root;
    const QString executableFolder = root.filePath("bin");
    const QString configFolder = root.filePath("config");
    const QString dataFolder = root.filePath("share/sorvane-request");
    const QString userFolder = configFolder + "/sorvane-request";
};

TEST_F(AppFilesTest, LeftAloneTheUserFolderGetsNothingAndTheShippedPresetsAreRead)
{
    // LeaveAlone creates nothing: no user folder exists yet, so the shipped preset file is read in
    // place.
    const AppFiles files = DecideAppFiles(executableFolder, configFolder, dataFolder, sorvane::UserFolder::LeaveAlone);
    EXPECT_FALSE(files.portable);
    EXPECT_EQ(files.presetFile, dataFolder + "/profile.txt");
    EXPECT_EQ(files.settingsFile, userFolder + "/Sorvane_R.ini");
    EXPECT_FALSE(QFileInfo::exists(configFolder));

    // After a default call has seeded the copy, LeaveAlone picks the user's copy instead.
    decide(); // a real start seeds the user's own copy, which is read from then on
    EXPECT_EQ(DecideAppFiles(executableFolder, configFolder, dataFolder, sorvane::UserFolder::LeaveAlone).presetFile,
              userFolder + "/profile.txt");
}

TEST_F(AppFilesTest, PortableWhenThePresetFileIsBesideTheExecutable)
{
    // An empty preset file beside the executable is enough to make the program portable.
    WriteBytes(Path(executableFolder + "/profile.txt"), "");
    const AppFiles files = decide();
    EXPECT_TRUE(files.portable);
    EXPECT_EQ(files.applicationFolder, executableFolder);
    EXPECT_EQ(files.presetFile, executableFolder + "/profile.txt");
    EXPECT_EQ(files.settingsFile, executableFolder + "/Sorvane_R.ini");
    EXPECT_EQ(files.readmeFile, executableFolder + "/Readme.txt");
    EXPECT_FALSE(QFileInfo::exists(configFolder)) << "a portable program leaves the user's folders alone";
}

TEST_F(AppFilesTest, InstalledSeedsAWritablePresetFileInTheUsersFolder)
{
    const AppFiles files = decide();
    EXPECT_FALSE(files.portable);
    EXPECT_EQ(files.applicationFolder, userFolder);
    EXPECT_EQ(files.presetFile, userFolder + "/profile.txt");
    EXPECT_EQ(files.settingsFile, userFolder + "/Sorvane_R.ini");
    EXPECT_EQ(files.readmeFile, dataFolder + "/Readme.txt");
    EXPECT_EQ(ReadBytes(Path(files.presetFile)), ShippedPresets);
    // The seeded copy is writable by its owner even though the shipped file was read-only.
    EXPECT_TRUE(QFile::permissions(files.presetFile) & QFile::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(files.settingsFile)) << "the settings file is written only when the window closes";
    // Only the preset file is created in the user's folder, hidden files included in the check.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"profile.txt"});
}

TEST_F(AppFilesTest, InstalledKeepsTheUsersOwnPresetFile)
{
    ASSERT_TRUE(QDir().mkpath(userFolder));
    WriteBytes(Path(userFolder + "/profile.txt"), "my own presets\n");
    decide();
    EXPECT_EQ(ReadBytes(Path(userFolder + "/profile.txt")), QByteArrayLiteral("my own presets\n"));
}

TEST_F(AppFilesTest, WithoutAShippedPresetFileThereIsNoneToFind)
{
    // This folder is never created, so no shipped preset exists.
    const QString emptyData = root.filePath("nothing-installed");
    const AppFiles files = DecideAppFiles(executableFolder, configFolder, emptyData);
    EXPECT_FALSE(files.portable);
    EXPECT_EQ(files.presetFile, userFolder + "/profile.txt");
    EXPECT_FALSE(QFileInfo::exists(files.presetFile));
    // The user's folder is still made even though there is nothing to copy into it.
    EXPECT_TRUE(QFileInfo(userFolder).isDir());
}

TEST_F(AppFilesTest, AUsersFolderThatCannotBeMadeLeavesThePresetFileMissing)
{
    // A file in place of the config folder keeps the user's folder from being made.
    WriteBytes(Path(configFolder), "a file where the folder should be");
    const AppFiles files = decide();
    EXPECT_EQ(files.presetFile, userFolder + "/profile.txt");
    EXPECT_FALSE(QFileInfo::exists(files.presetFile));
}

} // namespace
