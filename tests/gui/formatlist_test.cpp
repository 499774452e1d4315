// The main window and the formats the converter writes: greyed rows with the
// converter's reason, and a Go that refuses such a row or waits for its trial.

#include "Mainwindow1.h"
#include "appfolder.h"
#include "converter/capabilities.h"
#include "optionlistbox.h"
#include "options/presets.h"
#include "ovalbutton.h"
#include "paths/pathtext.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

// Writes MP3 only, taking a moment for it; logs its arguments.
void InstallMp3OnlyConverter(const fs::path &log)
{
    testsupport::InstallFakeConverter(
        testsupport::Fake::Encoders,
        {{"FAKE_ENCODERS", "libmp3lame"}, {"FAKE_DELAY", "0.3"}, {"FAKE_LOG", log.native()}},
        testsupport::Trials::AsScripted);
}

class FormatListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        InstallMp3OnlyConverter(log());
        window = std::make_unique<TMainForm1>(folder.files());
        testsupport::WriteBytes(source(), testsupport::AudioBytes("a source"));
    }
    void TearDown() override
    {
        window.reset();
        testsupport::RemoveFakeConverter();
        qputenv("XDG_CACHE_HOME", m_oldCache);
    }

    fs::path log() const { return PathFromQt(m_cache.filePath("calls")); }
    fs::path source() const { return PathFromQt(m_music.filePath("a.wav")); }
    // The converter's runs that were no trials.
    int conversions() const
    {
        int count = 0;
        for (const QByteArray &line : testsupport::ReadBytes(log()).split('\n'))
            count += !line.isEmpty() && !line.contains("sorvane-trials-");
        return count;
    }
    OptionListBox *formatList() const { return window->findChild<OptionListBox *>(QStringLiteral("C3_01")); }
    void pressGo() const { QTest::mouseClick(window->findChild<OvalButton *>(QStringLiteral("CButton10")), Qt::LeftButton); }

    testsupport::AppFolder folder;
    QTemporaryDir m_cache;
    QTemporaryDir m_music;
    QByteArray m_oldCache;
    std::unique_ptr<TMainForm1> window;
};

// Once the trials are done, every row but MP3 is greyed with the converter's reason.
TEST_F(FormatListTest, RowsTheConverterDoesNotWriteAreGreyedWithItsReason)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->formats().pending(); }, 30000));
    const QAbstractItemModel *rows = formatList()->model();
    EXPECT_EQ(rows->index(11, 0).data(Qt::ToolTipRole).toString(), QStringLiteral(" 変換できません: Unknown encoder 'libfaac'"));
    EXPECT_EQ(rows->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral(" 変換できません: Unknown encoder 'copy'"));
    EXPECT_TRUE(rows->index(13, 0).data(Qt::ToolTipRole).toString().isEmpty());

    formatList()->showPopup();
    EXPECT_TRUE(formatList()->view()->window()->grab().save(TEST_BUILD_DIR "/tests/formatlist-greyed.png"));
    formatList()->hidePopup();

    // Other options, other verdicts: the hints follow.
    window->options().C3_02.choose(13);
    EXPECT_TRUE(rows->index(11, 0).data(Qt::ToolTipRole).toString().isEmpty()) << "not known yet for 128 kbit/s";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->formats().pending(); }, 30000));
    EXPECT_FALSE(rows->index(11, 0).data(Qt::ToolTipRole).toString().isEmpty());
}

// A preset sets the audio options at once: the verdicts follow them as they
// follow a list the user changes.
TEST_F(FormatListTest, APresetsOptionsAreTriedToo)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->formats().pending(); }, 30000));
    const QAbstractItemModel *rows = formatList()->model();
    ASSERT_FALSE(rows->index(11, 0).data(Qt::ToolTipRole).toString().isEmpty());

    const int preset = FindPresetRow(window->options().C2_00, QStringLiteral("Voice"));
    ASSERT_GE(preset, 0);
    window->options().C2_00.choose(preset);
    EXPECT_TRUE(window->formats().pending()) << "the preset's options are tried";
    EXPECT_TRUE(rows->index(11, 0).data(Qt::ToolTipRole).toString().isEmpty()) << "not known yet for the preset";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->formats().pending(); }, 30000));
    EXPECT_FALSE(rows->index(11, 0).data(Qt::ToolTipRole).toString().isEmpty());
}

// Go on a row the converter does not write: one box naming the row and the
// reason, and no conversion.
TEST_F(FormatListTest, GoOnAnUnavailableRowShowsWhyAndConvertsNothing)
{
    window->show();
    window->options().C3_01.choose(11);
    window->TakeDroppedFiles({QUrl::fromLocalFile(QtPath(source()))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->formats().verdict(11).state != FormatState::Pending; }, 30000));
    pressGo();
    QMessageBox *box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox *>()) != nullptr; }, 5000));
    EXPECT_EQ(box->text(), QStringLiteral("ﾌｧｲﾙ形式「M4A LIBFAAC」は、この変換プログラムでは変換できません。\n"
                                          "Unknown encoder 'libfaac'"));
    EXPECT_EQ(window->findChildren<QMessageBox *>().size(), 1) << "one box";
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->isEnabled());
    box->close();
    QTest::qWait(300);
    EXPECT_EQ(conversions(), 0);
}

// Go while the chosen row's trial still runs: the window stays usable, and
// the run starts as soon as the trial says the converter writes it.
TEST_F(FormatListTest, GoWaitsForTheTrialOfTheChosenRow)
{
    window->show();
    window->options().C3_01.choose(13);
    window->TakeDroppedFiles({QUrl::fromLocalFile(QtPath(source()))});
    ASSERT_EQ(window->formats().verdict(13).state, FormatState::Pending);
    pressGo();
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isRunning(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }, 30000));
    EXPECT_EQ(testsupport::ReadBytes(PathFromQt(m_music.filePath("a.mp3"))), testsupport::AudioBytes("a source"));
    EXPECT_EQ(conversions(), 1);
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
}

} // namespace
