// The main window with everything behind it: settings, intake, presets and a
// real batch run with its progress window.

#include "Mainwindow1.h"
#include "Progresswindow1.h"
#include "appfolder.h"
#include "application.h"
#include "failure.h"
#include "formatrows.h"
#include "hintstyle.h"
#include "ovalbutton.h"
#include "paths/pathtext.h"
#include "progressbar.h"
#include "run/batchrun.h"
#include "shadowlabel.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace sorvane;
using testsupport::fs::path;

namespace {

// Answers the next modal dialogs as they open, in turn, and keeps their texts.
class DialogAnswers
{
public:
    // The answers are used in the order the dialogs appear, one per dialog, so the list has to
    // match the dialogs the action under test opens, in number and in order.
    explicit DialogAnswers(QList<std::function<void(QWidget *)>> answers) : m_answers(std::move(answers))
    {
        // A modal dialog blocks the test inside its exec() call, but its nested event loop still
        // fires this timer, so answering from the timeout is the only way to act while the dialog
        // is open; the 20 ms tick also delays each answer until the dialog is shown and active.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(20);
    }
    const QStringList &texts() const { return m_texts; }
    // True once every answer has been used; tests assert it straight after the action that should
    // have opened the dialogs, because each dialog's loop has already run and returned by then.
    bool done() const { return m_answers.isEmpty(); }

private:
    // Runs on every tick. It does nothing when no modal widget is active, when no answers are
    // left, or when the active dialog is the one answered last, which may still be closing, so no
    // dialog is answered twice.
    void answer()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || m_answers.isEmpty() || dialog == m_last)
            return;
        m_last = dialog;
        // Only message boxes add a text, so texts() can hold fewer entries than there were
        // answers: with PressOk, an input dialog and PressOk, it holds two texts.
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            m_texts.append(box->text());
        // The answer is taken off the list before it runs, so done() is already true while the
        // last answer runs.
        m_answers.takeFirst()(dialog);
    }

    QList<std::function<void(QWidget *)>> m_answers;
    QStringList m_texts;
    QTimer m_timer;
    // A QPointer clears itself when its dialog is destroyed.
    QPointer<QWidget> m_last;
};

// Any dialog that is not a message box is left open, so it has to be answered by a function of its
// own.
void PressOk(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        box->button(QMessageBox::Ok)->click();
}

// The members are built in declaration order, so folder exists before window reads folder.files().
// They are destroyed in reverse order, so the window goes first.
class MainRunTest : public ::testing::Test
{
protected:
    // Creating the temporary directory can fail; every test writes its sources there.
    void SetUp() override { ASSERT_TRUE(music.isValid()); }

    path musicPath(const char *name) const { return PathFromQt(music.filePath(QString::fromUtf8(name))); }
    OvalButton *button(const char *name) const
    {
        return window.findChild<OvalButton *>(QString::fromLatin1(name));
    }
    // Converts a.wav with a converter that hangs once it has written part of its output.
    void startHangingRun()
    {
        // Only a.wav is dropped, so a run started here has exactly one source.
        testsupport::MakeTone(musicPath("a.wav"), 0.2);
        const path started = musicPath("started");
        // The fake writes the marker file once its process is running, then hangs, and it leaves a
        // partial output behind.
        testsupport::InstallFakeConverter(testsupport::Fake::Hang,
                                          {{"FAKE_PARTIAL", "partial"}, {"FAKE_MARKER", started.native()}});
        window.show();
        // A format has to be chosen; otherwise Go stops at the question the no-format test checks
        // for, and no run starts.
        window.options().C3_01.setItemIndex(Mp3Row);
        window.TakeDroppedFiles({QUrl::fromLocalFile(music.filePath(QStringLiteral("a.wav")))});
        QTest::mouseClick(button("CButton10"), Qt::LeftButton);
        // Waiting for the marker ensures the converter process has really started before the
        // caller cancels, closes or ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::fs::exists(started); }, 20000));
    }
    void pressGoAndWait()
    {
        QTest::mouseClick(button("CButton10"), Qt::LeftButton);
        // Both waits are needed: the run begins only after the format's trial, so waiting for the
        // end alone could pass before the run had even started.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window.isRunning(); }, 20000)) << "after the format's trial";
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isRunning(); }, 60000));
        // Deleted objects are destroyed only once their DeferredDelete events are processed; this
        // makes the released progress window really gone before the checks that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testsupport::AppFolder folder;
    QTemporaryDir music;
    TMainForm1 window{folder.files()};
};

TEST_F(MainRunTest, GoConvertsTheListWithTheProgressWindowAndAgainWithNewNames)
{
    testsupport::MakeTone(musicPath("b.wav"), 0.3);
    testsupport::MakeTone(musicPath("a.wav"), 0.3);
    // The source gets a fixed time far from the moment it was written, so the later equal times
    // show that the output takes its source's time and was not merely written at about the same
    // moment.
    testsupport::fs::last_write_time(musicPath("a.wav"), testsupport::fs::file_time_type(std::chrono::seconds(1000000001)));
    window.show();
    window.options().C3_01.setItemIndex(FlacRow);
    // Dropping the folder lists both of its files, which gives the count of two checked later.
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});

    QTest::mouseClick(button("CButton10"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window.isRunning(); }, 20000)) << "after the format's trial";
    EXPECT_FALSE(window.isEnabled());
    auto *progress = window.findChild<TProgressForm1 *>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    // The progress window has to stay usable even though it is a child of the disabled main
    // window.
    EXPECT_TRUE(progress->isEnabled()) << "its cancel button works while the main window is disabled";
    // A drop during the run is ignored, so the count stays 2 and does not become 4.
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    EXPECT_EQ(window.intake().sources().count(), 2) << "no drop during a run";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isRunning(); }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(window.prompt(), EndText());
    EXPECT_EQ(window.findChild<TProgressForm1 *>(), nullptr) << "the progress window is released";
    EXPECT_EQ(testsupport::fs::last_write_time(musicPath("a.flac")), testsupport::fs::last_write_time(musicPath("a.wav")));
    EXPECT_TRUE(testsupport::fs::is_regular_file(musicPath("b.flac")));

    // The second run goes over the same list while a.flac and b.flac already exist, and the
    // outputs come out under new names.
    pressGoAndWait();
    EXPECT_TRUE(testsupport::fs::is_regular_file(musicPath("変換 ～ a.flac")));
    EXPECT_TRUE(testsupport::fs::is_regular_file(musicPath("変換 ～ b.flac")));
    EXPECT_EQ(window.intake().sources().count(), 2) << "the list stays for another run";
}

// Go at a first start, when no format is chosen yet: the window says which
// list to choose from and goes there, and nothing is converted.
TEST_F(MainRunTest, GoWithoutAFormatSaysWhichListToChooseAndConvertsNothing)
{
    testsupport::MakeTone(musicPath("a.wav"), 0.2);
    window.show();
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    QTest::mouseClick(button("CButton10"), Qt::LeftButton);
    QMessageBox *box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window.findChild<QMessageBox *>()) != nullptr; }, 5000));
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("ﾌｧｲﾙ形式が選ばれていません")));
    // Besides the message, the window moves the focus to the format list.
    EXPECT_EQ(window.focusWidget(), window.findChild<QWidget *>(QStringLiteral("C3_01")));
    EXPECT_FALSE(window.isRunning());
    box->close();
    // This gives a run that was started by mistake time to write something, so the count below
    // would catch it.
    QTest::qWait(300);
    // Hidden files are counted too, so a hidden partial output would also fail the check; the only
    // entry allowed is a.wav.
    EXPECT_EQ(QDir(music.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing converted";
}

TEST_F(MainRunTest, FailedSourcesAreReportedAtTheEnd)
{
    // These bytes are not audio, so the conversion of a.wav fails and its path must show up in the
    // report's details.
    testsupport::WriteBytes(musicPath("a.wav"), "no sound in here");
    window.show();
    window.options().C3_01.setItemIndex(Mp3Row);
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    pressGoAndWait();
    QMessageBox *report = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (report = window.findChild<QMessageBox *>()) != nullptr; }, 5000));
    EXPECT_EQ(report->text(), UnsupportedFilesMessage());
    EXPECT_TRUE(report->detailedText().contains(music.filePath(QStringLiteral("a.wav"))));
    EXPECT_EQ(window.prompt(), EndText());
    report->close();
}

// The folder-sync mode: the outputs of sources gone from the list stay until
// the user says so, in one question at the end of the run listing them,
// No being the default; Yes removes them with the folders left empty.
TEST_F(MainRunTest, TheFolderSyncModeAsksBeforeRemovingOutputsOfGoneSources)
{
    QTemporaryDir out;
    const path outPath = PathFromQt(out.path());
    testsupport::fs::create_directories(musicPath("B"));
    testsupport::MakeTone(musicPath("a.wav"), 0.2);
    testsupport::MakeTone(musicPath("B/b.wav"), 0.2);
    window.show();
    window.options().C3_01.setItemIndex(Mp3Row);
    // Row 4 is the folder-sync mode that the test's comment describes; its outputs go to the
    // directory given to C1_03.
    window.options().C1_02.setItemIndex(4);
    window.options().C1_03 = outPath;
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    pressGoAndWait();
    // After the first run out holds a.mp3 and B/b.mp3, and no output belongs to a source that is
    // gone yet.
    EXPECT_EQ(window.findChild<QMessageBox *>(), nullptr) << "nothing to ask after the first run";
    ASSERT_TRUE(testsupport::fs::exists(outPath / "B/b.mp3"));

    testsupport::fs::remove(musicPath("B/b.wav"));
    // No has to come first: Yes removes the orphan, which would leave the second round nothing to
    // ask.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // The list is rebuilt from the folder each time, so it no longer holds B/b.wav and B/b.mp3
        // becomes an output of a gone source.
        window.intake().clear();
        window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
        QMessageBox::StandardButton offered = QMessageBox::NoButton;
        QString details;
        DialogAnswers answers({[&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            offered = box->standardButton(box->defaultButton());
            details = box->detailedText();
            box->button(answer)->click();
        }});
        pressGoAndWait();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 5000)) << "no question came";
        EXPECT_EQ(answers.texts(), QStringList{RemoveOrphansQuestion(1)});
        EXPECT_EQ(offered, QMessageBox::No);
        EXPECT_EQ(details, QtPath(outPath / "B/b.mp3"));
        // The removal happens after the answer, so it is given a moment before B is checked.
        QTest::qWait(100);
        // With Yes, B is gone completely, because b.mp3 was its only file and the emptied folder
        // goes with it.
        EXPECT_EQ(testsupport::fs::exists(outPath / "B"), answer == QMessageBox::No);
    }
    EXPECT_TRUE(testsupport::fs::is_regular_file(outPath / "a.mp3")) << "the output of a source still listed stays";
}

TEST_F(MainRunTest, CancelStopsTheRunningConversion)
{
    testsupport::MakeTone(musicPath("b.wav"), 0.2);
    startHangingRun();
    // b.wav lies in the folder but was never dropped; the loop below shows that after the stop
    // only the two sources and the marker remain, so the partial output was removed.
    auto *cancel = window.findChild<TProgressForm1 *>()->findChild<OvalButton *>(QStringLiteral("CButton1"));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isRunning(); }, 20000));
    testsupport::RemoveFakeConverter();
    EXPECT_EQ(window.prompt(), EndText());
    EXPECT_EQ(window.findChild<QMessageBox *>(), nullptr) << "a stop is no failure";
    for (const auto &entry : testsupport::fs::directory_iterator(PathFromQt(music.path())))
        EXPECT_TRUE(entry.path().filename() == "a.wav" || entry.path().filename() == "b.wav"
                    || entry.path().filename() == "started")
            << entry.path();
}

TEST_F(MainRunTest, AnEndRequestStopsTheRunThenSavesAndEnds)
{
    startHangingRun();
    QSignalSpy ready(&window, &TMainForm1::readyToEnd);
    window.endOnRequest();
    // No signal comes straight away: the request has to wait until the hung converter has ended.
    EXPECT_TRUE(ready.isEmpty()) << "ends only once the converter has ended";
    ASSERT_TRUE(ready.wait(20000));
    testsupport::RemoveFakeConverter();
    EXPECT_FALSE(window.isRunning());
    EXPECT_TRUE(QFile::exists(folder.files().settingsFile));
    // The list is kept as it was, with the one source of startHangingRun.
    EXPECT_EQ(window.intake().sources().count(), 1);
    EXPECT_EQ(std::distance(testsupport::fs::directory_iterator(PathFromQt(music.path())),
                            testsupport::fs::directory_iterator()), 2) << "only a.wav and the marker";
}

// With the multithreaded box ticked, one conversion per core runs; the
// progress window follows the earliest, and its stop button stops that one.
TEST_F(MainRunTest, ProgressFollowsTheEarliestOfSeveralConversions)
{
    if (UsableProcessorCores() < 2)
        GTEST_SKIP() << "one processor core: one conversion at a time";
    const path release = musicPath("release");
    // The held fakes each write the source name plus ".running", then wait until the release file
    // exists, and then write an output equal to their source's bytes.
    testsupport::InstallFakeConverter(testsupport::Fake::Hold, {{"FAKE_PARTIAL", "partial"},
                                                                {"FAKE_MARKER_SUFFIX", ".running"},
                                                                {"FAKE_RELEASE", release.native()}});
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        testsupport::WriteBytes(musicPath(name), testsupport::AudioBytes(name));
    window.show();
    // C4_C1 is the multithreaded box of the test's comment.
    window.options().C4_C1 = true;
    window.options().C3_01.setItemIndex(Mp3Row);
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    QTest::mouseClick(button("CButton10"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return testsupport::fs::exists(musicPath("a.wav.running")) && testsupport::fs::exists(musicPath("b.wav.running"));
    }, 20000));

    auto *progress = window.findChild<TProgressForm1 *>();
    auto *names = progress->findChild<ShadowLabel *>(QStringLiteral("Label1"));
    auto *bar = progress->findChild<ProgressBar *>(QStringLiteral("ProgressBar1"));
    // Only two conversions are running at this point, and c waits for a free slot.
    EXPECT_FALSE(testsupport::fs::exists(musicPath("c.wav.running")));
    EXPECT_EQ(names->text(), QStringLiteral("a.wav -> a.mp3"));
    // Nothing has finished yet, so the whole run stands at 0 %.
    EXPECT_EQ(bar->text(), QStringLiteral("0 %"));

    auto *cancel = progress->findChild<OvalButton *>(QStringLiteral("CButton1"));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    // Stopping a, the earliest, moves the progress window on to b, the next earliest still
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->text() == QStringLiteral("b.wav -> b.mp3"); }, 20000));
    // One of the three sources is done, counting the stopped one: 100 × 1 / 3 shows as 33 %.
    EXPECT_EQ(bar->text(), QStringLiteral("33 %"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::fs::exists(musicPath("c.wav.running")); }, 20000));
    // c starts in the freed slot, but b started before it, so the progress window keeps following
    // b.
    EXPECT_EQ(names->text(), QStringLiteral("b.wav -> b.mp3")) << "b is still the earliest";

    // The release file lets the held converters finish, so b and c complete normally.
    testsupport::WriteBytes(release, "");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isRunning(); }, 20000));
    testsupport::RemoveFakeConverter();
    EXPECT_FALSE(testsupport::fs::exists(musicPath("a.mp3"))) << "the stopped conversion leaves nothing";
    EXPECT_EQ(testsupport::ReadBytes(musicPath("b.mp3")), testsupport::AudioBytes("b.wav"));
    EXPECT_EQ(testsupport::ReadBytes(musicPath("c.mp3")), testsupport::AudioBytes("c.wav"));
}

// Resting the pointer on the progress window shows, in the program's hint
// style, how far each running conversion is and how far the whole run.
TEST_F(MainRunTest, ProgressWindowHintTellsEachRunningConversionAndTheRun)
{
    // Each converter says it is half-way through a 10 s source, then hangs.
    testsupport::InstallFakeConverter(
        testsupport::Fake::Hang,
        {{"FAKE_LINES", "'  Duration: 00:00:10.00, bitrate: 1411 kb/s\\n' 'size= 1kB time=00:00:05.00 speed=1x\\r'"},
         {"FAKE_PARTIAL", "partial"}});
    for (const char *name : {"a.wav", "b.wav"})
        testsupport::WriteBytes(musicPath(name), "RIFF");
    window.show();
    window.options().C4_C1 = true;
    window.options().C3_01.setItemIndex(Mp3Row);
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    QTest::mouseClick(button("CButton10"), Qt::LeftButton);

    // Two sources of the same size: the one not yet started weighs as much as a started one.
    const QString expected = UsableProcessorCores() >= 2
        ? QStringLiteral(" a.wav -> a.mp3  50 %\n b.wav -> b.mp3  50 %\n 全体 50 %  残り時間 計算中")
        : QStringLiteral(" a.wav -> a.mp3  50 %\n 全体 25 %  残り時間 計算中");
    auto *progress = window.findChild<TProgressForm1 *>();
    // Waiting for the tooltip first makes sure the hint shows the final text and not an earlier
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->toolTip() == expected; }, 20000)) << progress->toolTip().toStdString();

    HintWindow *hint = HintStyle::install()->window();
    // The enter event is sent directly, with the global position mapped from the local point (100,
    // 30), so no real pointer is needed.
    QEnterEvent enter(QPointF(100, 30), QPointF(100, 30), progress->mapToGlobal(QPointF(100, 30)));
    QCoreApplication::sendEvent(progress, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 2000));
    EXPECT_EQ(hint->text(), expected);
    EXPECT_TRUE(hint->grab().save(TEST_BUILD_DIR "/tests/progresshint.png"));

    // The converters are hung, so the run has to be stopped before the fixture is torn down.
    window.endOnRequest();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isRunning(); }, 20000));
    testsupport::RemoveFakeConverter();
}

// Closing the window during a run stops the conversion, then closes and saves.
TEST_F(MainRunTest, CloseDuringARunStopsItThenCloses)
{
    startHangingRun();
    window.close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isVisible(); }, 20000));
    testsupport::RemoveFakeConverter();
    EXPECT_FALSE(window.isRunning());
    EXPECT_TRUE(QFile::exists(folder.files().settingsFile));
    EXPECT_EQ(std::distance(testsupport::fs::directory_iterator(PathFromQt(music.path())),
                            testsupport::fs::directory_iterator()), 2) << "only a.wav and the marker";
}

TEST(MainWindowStart, FirstShowTakesSettingsThenCommandLineSourcesOnce)
{
    testsupport::AppFolder folder;
    QTemporaryDir music;
    // This creates an empty a.wav; the temporary QFile closes again at the end of the statement.
    QFile(music.filePath(QStringLiteral("a.wav"))).open(QIODevice::WriteOnly);
    // Here the section and key names are lower case and other tests use upper case; both are read,
    // as the position check below shows.
    testsupport::WriteBytes(PathFromQt(folder.files().settingsFile),
                            "[set]\nm_left=40\nm_top=50\n[SET1]\nC1_02=2\nC1_03=\n[SET3]\nC3_01=13\n");
    TMainForm1 window(folder.files(), {PathFromQt(music.path())});
    // Command-line sources are taken at the first activation, not at construction.
    EXPECT_EQ(window.intake().sources().count(), 0) << "nothing before the first activation";
    window.show();
    EXPECT_EQ(window.pos(), QPoint(40, 50));
    EXPECT_EQ(window.options().C3_01.itemIndex(), 13);
    EXPECT_EQ(window.options().C1_03, PathFromQt(folder.path())) << "an empty folder gives the application folder";
    // Mode 2 uses the folder field, so it is enabled.
    EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("C1_03"))->isEnabled());
    EXPECT_EQ(window.intake().sources().count(), 1);
    window.hide();
    window.show();
    // The activation is sent by hand after hide and show, so a second start-up pass, if there were
    // one, would add the source again.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(window.intake().sources().count(), 1) << "the command line is taken once";
}

TEST(MainWindowStart, AStoredFolderThatIsNotUtf8KeepsItsBytes)
{
    testsupport::AppFolder folder;
    const QByteArray stored = "/\x89\xb9\x8a\x79/out"; // 音楽 in code page 932
    // The stored folder ends with a slash; after the round trip the option and the file both hold
    // it without that slash and with the same bytes.
    testsupport::WriteBytes(PathFromQt(folder.files().settingsFile), "[SET1]\nC1_02=2\nC1_03=" + stored + "/\n");
    {
        TMainForm1 window(folder.files());
        window.show();
        EXPECT_EQ(window.options().C1_03, PathFromBytes(stored));
        window.close();
    }
    EXPECT_TRUE(testsupport::ReadBytes(PathFromQt(folder.files().settingsFile)).contains("\nC1_03=" + stored + "\n"));
}

// Arguments that look like Qt's own options are sources like any other; only
// --help and --version are read, and only before a "--".
TEST(MainWindowStart, EveryArgumentButHelpAndVersionIsASource)
{
    struct Case
    {
        std::vector<QByteArray> arguments;
        bool help;
        bool version;
        std::vector<path> sources;
    };
    const QByteArray notUtf8("\x95\xcf\x8a\xb7.wav");
    const std::vector<Case> cases = {
        {{"-reverse", "-style", "x", "-platform"}, false, false, {"-reverse", "-style", "x", "-platform"}},
        {{notUtf8, "music/", "-"}, false, false, {PathFromBytes(notUtf8), "music/", "-"}},
        {{"a.wav", "--help"}, true, false, {"a.wav"}},
        {{"--version", "--", "--help", "--", "--version"}, false, true, {"--help", "--", "--version"}},
        {{"--helpx", "-help", "-version", "---"}, false, false, {"--helpx", "-help", "-version", "---"}},
        {{}, false, false, {}},
    };
    for (const Case &c : cases) {
        std::vector<QByteArray> bytes = c.arguments;
        // The first entry stands for the program name, as in a real argv. The copied QByteArrays
        // keep each argument alive and writable while data() points into them.
        std::vector<char *> argv{const_cast<char *>("sorvane-request")};
        for (QByteArray &argument : bytes)
            argv.push_back(argument.data());
        const StartArguments parsed = ParseStartArguments(int(argv.size()), argv.data());
        const QByteArray shown = QByteArrayList(c.arguments.begin(), c.arguments.end()).join(' ');
        EXPECT_EQ(parsed.help, c.help) << shown.constData();
        EXPECT_EQ(parsed.version, c.version) << shown.constData();
        EXPECT_EQ(parsed.sources, c.sources) << shown.constData();
    }
}

TEST(MainWindowStart, StoredPositionOffEveryScreenIsBroughtBack)
{
    testsupport::AppFolder folder;
    // A left edge of -30000 puts the stored position off every screen.
    testsupport::WriteBytes(PathFromQt(folder.files().settingsFile), "[SET]\nM_LEFT=-30000\nM_TOP=20\n");
    TMainForm1 window(folder.files());
    window.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.pos().x();
}

TEST(MainWindowStart, MissingPresetFileFailsWithItsPath)
{
    testsupport::AppFolder folder;
    QFile::remove(folder.files().presetFile);
    try {
        TMainForm1 window(folder.files());
        // Reaching this line means the constructor did not throw.
        FAIL() << "built without a preset file";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("ファイル %1 は開けません").arg(folder.files().presetFile));
        // The failure comes before the settings are ever written.
        EXPECT_FALSE(QFile::exists(folder.files().settingsFile));
    }
}

TEST(MainWindowClose, WritesTheSettingsOrStaysOpen)
{
    testsupport::AppFolder folder;
    const QString settings = folder.files().settingsFile;
    {
        TMainForm1 window(folder.files());
        window.show();
        // CButton1 closes the window when clicked at (9, 7); the choice of row 4 has to appear in
        // the written file.
        window.options().C3_02.choose(4);
        QTest::mouseClick(window.findChild<OvalButton *>(QStringLiteral("CButton1")), Qt::LeftButton, {}, {9, 7});
        EXPECT_FALSE(window.isVisible());
    }
    const QByteArray written = testsupport::ReadBytes(PathFromQt(settings));
    EXPECT_TRUE(written.startsWith("[SET]\nM_LEFT=20\nM_TOP=20\n[SET1]\nC1_03=")) << written.constData();
    EXPECT_TRUE(written.contains("\nC3_02=4\n"));
    EXPECT_TRUE(written.contains("\nC3_05=-1\n"));

    // A read-only settings file makes the next close fail to write.
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::ReadGroup);
    TMainForm1 window(folder.files());
    window.show();
    // The answers are set up before close() because the error box runs modally inside close(); by
    // the time close() returns, it has been answered.
    DialogAnswers answers({PressOk});
    window.close();
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("%1 に書き込めません.").arg(settings)});
    EXPECT_TRUE(window.isVisible()) << "the window stays open";
    // The failed close leaves the file exactly as the first window wrote it.
    EXPECT_EQ(testsupport::ReadBytes(PathFromQt(settings)), written);
}

// Asked to end by the system, the program ends even when the settings cannot
// be written: no box waits for an answer, standard error says why. Also when
// the error box of a failed close is open at that moment.
TEST(MainWindowEndRequest, EndsEvenWhenTheSettingsCannotBeWritten)
{
    testsupport::AppFolder folder;
    const QString settings = folder.files().settingsFile;
    testsupport::WriteBytes(PathFromQt(settings), "[SET]\nM_LEFT=1\n");
    // The file is made read-only, so every write during these rounds fails.
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::ReadGroup);
    const QString failure = QStringLiteral("sorvane-request: %1 に書き込めません\n").arg(settings);
    for (const bool boxOpen : {false, true}) {
        TMainForm1 window(folder.files());
        window.show();
        QSignalSpy ready(&window, &TMainForm1::readyToEnd);
        // CaptureStderr catches everything written to standard error until GetCapturedStderr; the
        // error message is looked for there.
        testing::internal::CaptureStderr();
        if (boxOpen) {
            DialogAnswers answers({[&](QWidget *box) {
                // The end request arrives while the error box of the failed close is still waiting
                // for an answer.
                window.endOnRequest(); // the program's entry then ends every loop; here the test closes the box
                box->close();
            }});
            window.close();
            ASSERT_TRUE(answers.done());
        } else {
            window.endOnRequest();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box waits for an answer";
        }
        const QString printed = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(printed.contains(failure)) << printed.toStdString(); // Qt's offscreen platform speaks there too
        // The signal comes exactly once in both rounds, box open or not.
        EXPECT_EQ(ready.count(), 1) << "box open: " << boxOpen;
        EXPECT_EQ(testsupport::ReadBytes(PathFromQt(settings)), "[SET]\nM_LEFT=1\n");
    }
}

TEST(MainWindowPresets, SaveButtonAddsTheCurrentChoiceAndChoosesIt)
{
    testsupport::AppFolder folder;
    TMainForm1 window(folder.files());
    window.show();
    window.options().C3_01.setItemIndex(13);
    window.options().C3_04.setItemIndex(2);
    window.options().C3_03.setItemIndex(8);
    window.options().C3_02.setItemIndex(13);
    auto typeName = [](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("おまかせ名の入力"));
        // The dialog limits a preset name to 255 characters.
        EXPECT_EQ(input->findChild<QLineEdit *>()->maxLength(), 255);
        input->setTextValue(QStringLiteral("My Voice"));
        input->accept();
    };
    // Saving opens three dialogs in turn: a confirmation, the name input and a result message. The
    // input dialog adds no text, so texts() holds the two messages.
    DialogAnswers answers({PressOk, typeName, PressOk});
    // (28, 28) is the point inside the save button where the click lands.
    QTest::mouseClick(window.findChild<OvalButton *>(QStringLiteral("CButton11")), Qt::LeftButton, {}, {28, 28});
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(answers.texts().first(), QStringLiteral("現設定をオリジナル設定として保存します。"));
    EXPECT_TRUE(answers.texts().last().startsWith(QStringLiteral("オリジナル設定を保存しました。")));
    // The new preset is appended after the existing rows, at index 2, and is chosen.
    EXPECT_EQ(window.options().C2_00.itemIndex(), 2);
    // The typed ASCII space comes back as the wide space shown here.
    EXPECT_EQ(window.options().C2_00.rowText(2), QStringLiteral("My　Voice,MP3,2,LIBMP3LAME,44100Hz,128kbps"));
    // The preset file is compared as raw bytes, ending with the new row and a CR LF line end.
    EXPECT_TRUE(testsupport::ReadBytes(PathFromQt(folder.files().presetFile))
                    .endsWith("\r\nMy\x81\x40Voice,MP3,2,LIBMP3LAME,44100Hz,128kbps\r\n"));

    // Choosing a preset sets C3_04, C3_03 and C3_02 from the fields of its row.
    window.options().C2_00.choose(1); // Voice,MP3,1,LIBMP3LAME,22050Hz,64kbps
    EXPECT_EQ(window.options().C3_04.itemIndex(), 1);
    EXPECT_EQ(window.options().C3_03.itemIndex(), 4);
    EXPECT_EQ(window.options().C3_02.itemIndex(), 9);
}

} // namespace

namespace {

// An object whose handler fails the way a handler of the program can.
class FailingHandler : public QObject
{
public:
    explicit FailingHandler(QString message) : m_message(std::move(message)) {}
    bool event(QEvent *event) override
    {
        // The Failure escapes event() on purpose, the way a failing handler of the program would.
        if (event->type() == QEvent::User)
            throw Failure(m_message);
        // Every other event goes on to QObject's own handling.
        return QObject::event(event);
    }

private:
    QString m_message;
};

TEST(ErrorBox, AFailureEscapingAHandlerIsShownAndTheProgramGoesOn)
{
    const struct { QString message; QString shown; } cases[] = {
        {QStringLiteral("ファイル /x は開けません"), QStringLiteral("ファイル /x は開けません.")},
        {QStringLiteral("ends with a stop."), QStringLiteral("ends with a stop.")},
        {QStringLiteral("ends with a comma,"), QStringLiteral("ends with a comma,")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        // The handler and the answers are built anew for each case, so every case has its own box
        // and texts.
        FailingHandler handler(c.message);
        DialogAnswers answers({PressOk});
        // postEvent takes ownership of the event, hence new. Delivery happens later in the event
        // loop that qWaitFor runs, where the failure escapes and the box appears.
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 5000));
        EXPECT_EQ(answers.texts(), QStringList{c.shown});
    }
}

} // namespace
