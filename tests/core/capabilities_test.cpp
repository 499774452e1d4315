#include "batchsupport.h"
#include "converter/capabilities.h"
#include "converter/commandline.h"
#include "converter/converter.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/conversionjob.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

using namespace sorvane;
using batchsupport::Entries;
using batchsupport::Folder;
namespace fs = std::filesystem;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sorvane {
void PrintTo(FormatState state, std::ostream *out)
{
    constexpr const char *names[] = {"Pending", "Available", "Unavailable", "Unknown"};
    *out << names[int(state)];
}
} // namespace sorvane

namespace {

// Waits until no followed row is pending.
void Settle(FormatCapabilities &capabilities)
{
    if (capabilities.pending()) {
        QSignalSpy decided(&capabilities, &FormatCapabilities::allDecided);
        ASSERT_TRUE(decided.wait(60000)) << "the trials did not end";
    }
    ASSERT_FALSE(capabilities.pending());
}

using testsupport::Fake;

// A fake converter in `folder` that logs each call, a line in `folder`/log;
// returns its path.
QString WriteConverter(const fs::path &folder, Fake fake, testsupport::FakeSettings settings = {})
{
    settings["FAKE_LOG"] = (folder / "log").native();
    return QtPath(testsupport::WriteFakeConverter(folder, fake, settings));
}

// Trials in a private temporary folder, and a cache file of the test's own.
class CapabilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(QtPath(m_temp.path())));
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTemp); }

    QString cacheFile() const { return QtPath(cachePath()); }
    fs::path cachePath() const { return m_cache / "formats.json"; }
    // What lies in the temporary folder: nothing once the trials are over.
    std::set<std::string> temporaries() const { return Entries(m_temp.path()); }

    Folder m_temp;
    Folder m_cache;
    QByteArray m_oldTemp;
};

// The installed converter with every option as the source has it (as at a
// first start): the common formats and the added ones are written, the
// encoders this build lacks are not, and GSM passes on its 8 kHz mono source.
TEST_F(CapabilitiesTest, RealConverterWithEveryOptionKept)
{
    {
        FormatCapabilities capabilities(FindConverter(), cacheFile());
        const OptionSet options;
        capabilities.follow(options);
        Settle(capabilities);
        for (int row : {KeepFormatRow, FlacRow, GsmRow, Mp3Row, AacRow, VorbisRow, OpusRow, AlacRow})
            EXPECT_EQ(capabilities.verdict(row).state, FormatState::Available) << "row " << row;
        const std::map<int, FailureReason> refused{
            {M4aFaacRow, {FailureKind::EncoderMissing, "Unknown encoder 'libfaac'"}},
            {ZorkRow, {FailureKind::EncoderMissing, "Unknown encoder 'pcm_zork'"}},
            {1, {FailureKind::ConverterSaid, "Unable to find a suitable output format for '*.4xm'"}},
            {14, {FailureKind::ConverterSaid, "The encoder 'vorbis' is experimental but experimental codecs are not "
                                              "enabled, add '-strict -2' if you want to use it."}},
        };
        for (const auto &[row, reason] : refused) {
            EXPECT_EQ(capabilities.verdict(row).state, FormatState::Unavailable) << "row " << row;
            EXPECT_EQ(capabilities.verdict(row).kind, reason.kind) << "row " << row;
            EXPECT_EQ(capabilities.verdict(row).reason, reason.text);
        }
        int available = 0;
        for (int row = 0; row < options.C3_01.rowCount(); ++row)
            available += capabilities.verdict(row).state == FormatState::Available;
        std::cout << available << " of " << options.C3_01.rowCount() << " rows available after "
                  << capabilities.trialsStarted() << " trials\n";
        EXPECT_EQ(temporaries().size(), 1u) << "the trials' own folder, nothing else";
    }
    EXPECT_TRUE(temporaries().empty());
}

// A choice that is not "keep" is tried as it stands, on one source.
TEST_F(CapabilitiesTest, RealConverterWithChosenOptions)
{
    struct Case
    {
        int format, sampleRate, channels, bitRate, volume;
        FormatState state;
        const char *words;
        FailureKind kind = FailureKind::SettingsNotSupported;
    };
    const Case cases[] = {
        {GsmRow, 8, 1, 0, 0, FormatState::Unavailable, "Sample rate 8000Hz required for GSM, got 44100Hz"},
        {GsmRow, 1, 2, 0, 0, FormatState::Unavailable, "Specified channel layout 'stereo' is not supported"},
        {GsmRow, 1, 1, 0, 0, FormatState::Available, ""},
        {OpusRow, 8, 2, 13, 0, FormatState::Unavailable, "Specified sample rate 44100 is not supported"},
        {OpusRow, 9, 2, 13, 0, FormatState::Available, ""},
        {12, 8, 2, 1, 0, FormatState::Unavailable, "bitrate 16 is not allowed in mp2"},
        // kept as the source has it, the converter picks a rate MP2 takes at 16 kbit/s
        {12, 0, 0, 1, 0, FormatState::Available, ""},
        {Mp3Row, 7, 0, 0, 0, FormatState::Unavailable, "Specified sample rate 41000 is not supported"},
        {KeepFormatRow, 0, 0, 0, 3, FormatState::Unavailable,
         "-acodec copy and -vol are incompatible (frames are not decoded)", FailureKind::CopyWithChanges},
        {Mp3Row, 0, 0, 0, 3, FormatState::Available, ""},
    };
    FormatCapabilities capabilities(FindConverter(), cacheFile());
    for (const Case &c : cases) {
        OptionSet options;
        options.C3_03.setItemIndex(c.sampleRate);
        options.C3_04.setItemIndex(c.channels);
        options.C3_02.setItemIndex(c.bitRate);
        options.C3_05.setItemIndex(c.volume);
        capabilities.follow(options, c.format);
        Settle(capabilities);
        const FormatVerdict verdict = capabilities.verdict(c.format);
        EXPECT_EQ(verdict.state, c.state) << "row " << c.format << ": " << verdict.reason.toStdString();
        if (c.state == FormatState::Unavailable) {
            EXPECT_EQ(verdict.kind, c.kind) << "row " << c.format;
            EXPECT_EQ(verdict.reason, ReasonOf(c.kind, c.words).text) << "row " << c.format;
            // Go blames the settings chosen with the format, not the format.
            EXPECT_TRUE(UnavailableFormatMessage(options.C3_01, c.format, verdict)
                            .contains(QStringLiteral("は、選んだ設定では変換できません。\n") + FailureText(c.kind)));
        } else {
            EXPECT_EQ(verdict.reason, "") << "row " << c.format;
        }
    }
}

TEST_F(CapabilitiesTest, ConverterThatKnowsNoEncoderRefusesEveryRow)
{
    const QString converter = WriteConverter(m_cache.path(), Fake::Encoders); // none
    FormatCapabilities capabilities(converter, cacheFile());
    OptionSet options;
    options.C3_03.setItemIndex(8);
    options.C3_04.setItemIndex(2);
    capabilities.follow(options);
    Settle(capabilities);
    for (int row = 0; row < options.C3_01.rowCount(); ++row) {
        const FormatVerdict verdict = capabilities.verdict(row);
        EXPECT_EQ(verdict.state, FormatState::Unavailable) << "row " << row;
        const QString codec = row == KeepFormatRow ? "copy" : AsciiLower(options.C3_01.columnText(row, 1));
        EXPECT_EQ(verdict.kind, FailureKind::EncoderMissing);
        EXPECT_EQ(verdict.reason, "Unknown encoder '" + codec + "'");
    }
    // Row 0 keeps the format, so every source shape was tried; the others had one trial each.
    EXPECT_EQ(capabilities.trialsStarted(), options.C3_01.rowCount() + 2);
    ASSERT_EQ(temporaries().size(), 1u);
    for (const std::string &name : Entries(m_temp.path() / *temporaries().begin()))
        EXPECT_TRUE(name.starts_with("source-")) << name << ": only the sources stay while the component lives";
}

// The verdicts outlive the program: a second start asks the converter
// nothing, a converter file that changed is asked again, and so are other options.
TEST_F(CapabilitiesTest, CacheServesASecondStartUntilTheConverterChanges)
{
    const fs::path log = m_cache / "log";
    const testsupport::FakeSettings mp3AndFlac{{"FAKE_ENCODERS", "libmp3lame flac"}};
    const QString converter = WriteConverter(m_cache.path(), Fake::Encoders, mp3AndFlac);
    OptionSet options;
    options.C3_03.setItemIndex(8);
    options.C3_04.setItemIndex(2);
    const auto calls = [&] { return testsupport::ReadBytes(log).count('\n'); };

    std::vector<FormatVerdict> first;
    {
        FormatCapabilities capabilities(converter, cacheFile());
        capabilities.follow(options);
        Settle(capabilities);
        for (int row = 0; row < options.C3_01.rowCount(); ++row)
            first.push_back(capabilities.verdict(row));
        EXPECT_EQ(first[Mp3Row].state, FormatState::Available);
        EXPECT_EQ(first[M4aFaacRow].kind, FailureKind::EncoderMissing);
    }
    const qsizetype callsOfTheFirstStart = calls();
    EXPECT_EQ(callsOfTheFirstStart, options.C3_01.rowCount() + 2);
    {
        FormatCapabilities capabilities(converter, cacheFile());
        capabilities.follow(options);
        EXPECT_FALSE(capabilities.pending()) << "every verdict at once";
        for (int row = 0; row < options.C3_01.rowCount(); ++row) {
            EXPECT_EQ(capabilities.verdict(row).state, first[row].state) << "row " << row;
            EXPECT_EQ(capabilities.verdict(row).reason, first[row].reason);
            EXPECT_EQ(capabilities.verdict(row).kind, first[row].kind) << "row " << row;
        }
        EXPECT_EQ(capabilities.trialsStarted(), 0);

        options.C3_02.setItemIndex(13);
        capabilities.follow(options, Mp3Row);
        EXPECT_TRUE(capabilities.pending()) << "other options, another trial";
        Settle(capabilities);
    }
    EXPECT_EQ(calls(), callsOfTheFirstStart + 1);

    WriteConverter(m_cache.path(), Fake::Encoders, mp3AndFlac); // a newer converter: the file is written anew
    {
        FormatCapabilities capabilities(converter, cacheFile());
        capabilities.follow(options, FlacRow);
        EXPECT_TRUE(capabilities.pending());
        Settle(capabilities);
        EXPECT_EQ(capabilities.verdict(FlacRow).state, FormatState::Available);
        EXPECT_EQ(capabilities.trialsStarted(), 1);
    }
}

// Options that change while trials run: the verdicts are those of the new
// options, and no trial of the old ones leaves a file behind.
TEST_F(CapabilitiesTest, FollowsChangedOptionsAndDropsOutdatedTrials)
{
    const QString converter = WriteConverter(m_cache.path(), Fake::BitRate320kOnly);
    FormatCapabilities capabilities(converter, cacheFile());
    QList<int> changed;
    QObject::connect(&capabilities, &FormatCapabilities::verdictChanged, [&](int row) { changed.append(row); });
    OptionSet options;
    options.C3_02.setItemIndex(1);
    capabilities.follow(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return capabilities.trialsStarted() > 0; }, 10000));
    options.C3_02.setItemIndex(18);
    capabilities.hurry(Mp3Row);
    capabilities.follow(options);
    Settle(capabilities);
    for (int row = 0; row < options.C3_01.rowCount(); ++row)
        EXPECT_EQ(capabilities.verdict(row).state, FormatState::Available) << "row " << row;
    EXPECT_TRUE(changed.contains(Mp3Row));
    const fs::path trials = m_temp.path() / *temporaries().begin();
    const auto onlySources = [&] {
        const std::set<std::string> names = Entries(trials);
        return std::all_of(names.begin(), names.end(), [](const std::string &name) { return name.starts_with("source-"); });
    };
    EXPECT_TRUE(QTest::qWaitFor(onlySources, 5000)) << "only the sources stay while the component lives";
}

// Ending in the middle of trials: the converters end and the temporary
// folder goes with them.
TEST_F(CapabilitiesTest, EndingMidTrialLeavesNoProcessAndNoFile)
{
    const fs::path pids = m_cache / "pids";
    const QString converter
        = WriteConverter(m_cache.path(), Fake::Hang, {{"FAKE_PID_LOG", pids.native()}, {"FAKE_PARTIAL", "partial"}});
    std::vector<pid_t> started;
    {
        FormatCapabilities capabilities(converter, cacheFile(), 2);
        capabilities.follow(OptionSet());
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::ReadBytes(pids).count('\n') == 2; }, 10000));
        for (const QByteArray &pid : testsupport::ReadBytes(pids).split('\n'))
            if (!pid.isEmpty())
                started.push_back(pid.toInt());
        EXPECT_TRUE(capabilities.pending());
    }
    EXPECT_TRUE(temporaries().empty());
    for (pid_t pid : started)
        EXPECT_TRUE(QTest::qWaitFor([&] { return prooffixtures::ProcessEnded(pid); }, 5000)) << pid;
    EXPECT_FALSE(fs::exists(cachePath())) << "nothing was decided, so nothing was kept";
}

// A trial folder left by a program killed during its trials goes at the next
// start; one that a running program holds, or that was made a moment ago
// (its maker may not have locked it yet), stays.
TEST_F(CapabilitiesTest, StaleTrialFoldersGoAtTheNextStart)
{
    const QString converter = WriteConverter(m_cache.path(), Fake::Hang);
    FormatCapabilities running(converter, cacheFile(), 1);
    running.follow(OptionSet(), Mp3Row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(m_cache / "log"); }, 10000));
    ASSERT_EQ(temporaries().size(), 1u);
    const std::string held = *temporaries().begin();

    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char *name : {"sorvane-trials-KILLED", "sorvane-trials-JUSTNOW", "unrelated-folder"}) {
        fs::create_directories(m_temp / name / "inner");
        testsupport::WriteBytes(m_temp / name / "inner" / "trial-1.mp3", "partial");
    }
    for (const std::string &name : {held, std::string("sorvane-trials-KILLED"), std::string("unrelated-folder")})
        fs::last_write_time(m_temp / name, longAgo);

    FormatCapabilities next(converter, cacheFile());
    EXPECT_EQ(temporaries(), (std::set<std::string>{held, "sorvane-trials-JUSTNOW", "unrelated-folder"}));
}

// No converter, or one that cannot be started: nothing is known, nothing is refused.
TEST_F(CapabilitiesTest, NoAnswerIsNoRefusal)
{
    {
        FormatCapabilities capabilities(QString(), cacheFile());
        capabilities.follow(OptionSet());
        EXPECT_FALSE(capabilities.pending());
        EXPECT_EQ(capabilities.verdict(Mp3Row).state, FormatState::Unknown);
    }
    const QString broken = WriteConverter(m_cache.path(), Fake::BadInterpreter);
    FormatCapabilities capabilities(broken, cacheFile());
    capabilities.follow(OptionSet(), Mp3Row);
    Settle(capabilities);
    EXPECT_EQ(capabilities.verdict(Mp3Row).state, FormatState::Unknown);
    EXPECT_TRUE(capabilities.verdict(Mp3Row).reason.startsWith(ConverterNotStartedReason));
    EXPECT_FALSE(fs::exists(cachePath()));
}

} // namespace
