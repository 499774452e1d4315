// The headless front end's status line: redrawn in place on a terminal (a
// pseudo-terminal made by script(1), where standard output and standard error
// meet as they do for a person), never on a pipe unless plain progress lines
// are asked for; the records on standard output are the same either way.

#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;
using prooffixtures::BatchPath;
using prooffixtures::ByteStrings;
using prooffixtures::ChildResult;
using prooffixtures::RunChild;

namespace {

// Each source takes the fake converter about half a second, telling its progress on the way.
const QByteArray SlowConverterLines = "'  Duration: 00:00:10.00, bitrate: 1411 kb/s\\n' "
                                      "'size= 1kB time=00:00:02.00 speed=20x\\r' 'size= 2kB time=00:00:04.00 speed=20x\\r' "
                                      "'size= 3kB time=00:00:06.00 speed=20x\\r' 'size= 4kB time=00:00:08.00 speed=20x\\r' "
                                      "'size= 5kB time=00:00:10.00 speed=20x\\n'";

QByteArray ShellQuoted(const QString &argument)
{
    return "'" + argument.toUtf8().replace("'", "'\\''") + "'";
}

// What a terminal shows once `bytes` have been written to it: CR goes back
// to the line's start, ESC [ K erases to the line's end, LF starts a new line.
std::vector<std::string> Screen(const QByteArray &bytes)
{
    QList<QByteArray> lines{QByteArray()};
    qsizetype column = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QByteArray &line = lines.last();
        if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            lines.append(QByteArray());
            column = 0;
        } else if (bytes.mid(i, 3) == "\x1b[K") {
            line.truncate(column);
            i += 2;
        } else {
            if (column < line.size())
                line[column] = bytes[i];
            else
                line.append(bytes[i]);
            ++column;
        }
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    std::vector<std::string> screen;
    for (const QByteArray &line : lines)
        screen.push_back(line.toStdString());
    return screen;
}

// The status lines drawn: what lies between a CR and the erase that ends it.
QList<QByteArray> Drawings(const QByteArray &bytes)
{
    QList<QByteArray> drawings;
    for (qsizetype end = bytes.indexOf("\x1b[K"); end >= 0; end = bytes.indexOf("\x1b[K", end + 1)) {
        const qsizetype start = bytes.lastIndexOf('\r', end) + 1;
        if (end > start)
            drawings.append(bytes.mid(start, end - start));
    }
    return drawings;
}

class BatchStatusLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // In the order of the sorted source list.
        for (const char *name : {"a source with a rather long name.wav", "a.wav"}) {
            m_sources.append(m_dir.filePath(QString::fromUtf8(name)));
            WriteBytes(m_sources.last().toStdString(), "RIFF");
        }
        InstallFakeConverter(Fake::PrintProgress, {{"FAKE_LINES", SlowConverterLines.toStdString()}, {"FAKE_PAUSE", "0.1"}});
    }
    void TearDown() override { RemoveFakeConverter(); }

    QStringList arguments(const QStringList &more = {}) const
    {
        return QStringList{"--settings", EmptySettingsFile, "--set", "C3_01=13", "--jobs", "1"} + more
            + m_sources;
    }
    // The program on a terminal `columns` wide that its standard output and error share.
    ChildResult onTerminal(int columns, const QStringList &more = {}) const
    {
        QByteArray command = "stty cols " + QByteArray::number(columns) + "; exec " + ShellQuoted(sorvane::QtPath(BatchPath()));
        for (const QString &argument : arguments(more))
            command += ' ' + ShellQuoted(argument);
        return RunChild("script", {"-qec", command.toStdString(), "/dev/null"}, {.environment = {"TERM=xterm"}});
    }
    void removeOutputs() const
    {
        for (const QString &source : m_sources)
            fs::remove(fs::path(source.toStdString()).replace_extension(".mp3"));
    }
    QByteArray expectedRecords() const
    {
        QByteArray records;
        for (const QString &source : m_sources)
            records += "OK\t" + source.toUtf8() + '\t'
                + QByteArray::fromStdString(fs::path(source.toStdString()).replace_extension(".mp3").native()) + '\n';
        return records + "2 converted, 0 failed\n";
    }

    QTemporaryDir m_dir;
    QStringList m_sources;
};

TEST_F(BatchStatusLine, OnATerminalIsRedrawnInPlaceAndLeavesOnlyTheRecords)
{
    QElapsedTimer clock;
    clock.start();
    const ChildResult result = onTerminal(30);
    const double seconds = clock.elapsed() / 1000.0;
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.constData();

    const QByteArray shown = result.standardOutput;
    EXPECT_EQ(Screen(shown), Screen(expectedRecords()))
        << "every drawing was erased before a record and at the end:\n" << shown.toStdString();

    for (const QByteArray &record : {QByteArray("OK\t"), QByteArray("2 converted")}) {
        for (qsizetype at = shown.indexOf(record); at >= 0; at = shown.indexOf(record, at + 1))
            EXPECT_TRUE(shown.mid(at - 4, 4) == "\r\x1b[K" || shown.mid(at - 1, 1) == "\n")
                << "a record printed over the line without erasing it first, at " << at;
    }

    const QList<QByteArray> drawings = Drawings(shown);
    ASSERT_FALSE(drawings.isEmpty());
    EXPECT_TRUE(std::any_of(drawings.begin(), drawings.end(), [](const QByteArray &d) { return d.startsWith("0/2 "); }));
    EXPECT_TRUE(std::any_of(drawings.begin(), drawings.end(), [](const QByteArray &d) { return d.contains("% a source with"); }));
    EXPECT_TRUE(std::any_of(drawings.begin(), drawings.end(), [](const QByteArray &d) { return d.startsWith("1/2 "); }));
    for (const QByteArray &drawing : drawings)
        EXPECT_LT(drawing.size(), 30) << "a drawing wider than the terminal would wrap: " << drawing.toStdString();
    // At most four drawings a second, and one after each record.
    EXPECT_LE(drawings.size(), int(seconds * 4) + 2 + 2) << seconds << " s";
}

TEST_F(BatchStatusLine, ShowsNamesWithoutTheirControlCharacters)
{
    // A name that would clear the screen if it reached the terminal as it is.
    m_sources = {m_dir.filePath(QStringLiteral("x\x1b[2Jy.wav"))};
    WriteBytes(m_sources.last().toStdString(), "RIFF");
    const ChildResult result = onTerminal(80, {"--json"}); // JSON writes the name escaped
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_FALSE(result.standardOutput.contains("\x1b[2J"));
    EXPECT_TRUE(result.standardOutput.contains("x?[2Jy.wav"));
}

TEST_F(BatchStatusLine, OnAPipeOnlyWhenAskedAndThenAsPlainLines)
{
    const ChildResult quiet = RunChild(BatchPath(), ByteStrings(arguments()));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.standardError.constData();
    EXPECT_EQ(quiet.standardOutput.toStdString(), expectedRecords().toStdString());
    EXPECT_EQ(quiet.standardError.toStdString(), "");

    removeOutputs();
    const ChildResult asked = RunChild(BatchPath(), ByteStrings(arguments({"--progress"})));
    ASSERT_EQ(asked.exitCode, 0) << asked.standardError.constData();
    EXPECT_EQ(asked.standardOutput.toStdString(), expectedRecords().toStdString()) << "standard output never changes";
    const QList<QByteArray> lines = asked.standardError.chopped(1).split('\n');
    EXPECT_TRUE(asked.standardError.endsWith('\n'));
    EXPECT_FALSE(asked.standardError.contains('\r'));
    EXPECT_FALSE(asked.standardError.contains('\x1b'));
    EXPECT_TRUE(lines.first().startsWith("sorvane-batch: 0/2 0%")) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith("sorvane-batch: 2/2 100%")) << lines.last().toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].split(' ').mid(0, 3), lines[i - 1].split(' ').mid(0, 3)) << "a line only when the run moved on";
}

} // namespace
