// sorvane-batch as a part of scripts: records any program can split whatever
// the names, source lists read from files, a plan that a run then follows
// name for name, one source converted to a decided output, and dry-run
// command lines that a shell or an exec runs as they are.
#include "batchsupport.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/outputchecks.h"
#include "run/outputnames.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <unistd.h>

using namespace prooffixtures;
using batchsupport::Folder;
using sorvane::PathBytes;

namespace {

const std::string Prefix(sorvane::NewNamePrefix);

// Names a line-based or text-based reader gets wrong, each a WAV source.
const std::vector<std::string> HostileStems{
    "new\nline",
    "tab\there",
    "carriage\rreturn",
    "\x89\xb9\x8a\x79 cp932", // 音楽 in code page 932: not UTF-8
    "-leading dash",
    "quote ' and \" both",
    "back\\slash $HOME `x` *",
    "変換 ～ blanks",
};

// One record: OK/FAILED/PLAN/REFUSED, the source, the output or the reason.
struct Record
{
    QByteArray status;
    QByteArray source;
    QByteArray third;
    bool operator==(const Record &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Record &r)
{
    return out << '{' << r.status.toStdString() << " | " << r.source.toStdString() << " | " << r.third.toStdString()
               << '}';
}

std::vector<Record> NullRecords(const QByteArray &output)
{
    QList<QByteArray> fields = output.split('\0');
    EXPECT_TRUE(fields.takeLast().isEmpty()) << "the last field is not NUL-ended";
    EXPECT_EQ(fields.size() % 3, 0) << "not three fields a record";
    std::vector<Record> records;
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3)
        records.push_back({fields[i], fields[i + 1], fields[i + 2]});
    return records;
}

// A JSON field's bytes: from "<key>_base64" when it is there, else the text.
QByteArray JsonBytes(const QJsonObject &object, const QString &key)
{
    const QJsonValue encoded = object.value(key + QStringLiteral("_base64"));
    return encoded.isString() ? QByteArray::fromBase64(encoded.toString().toLatin1()) : object.value(key).toString().toUtf8();
}

QList<QByteArray> JsonByteList(const QJsonObject &object, const QString &key)
{
    const QJsonArray encoded = object.value(key + QStringLiteral("_base64")).toArray();
    const QJsonArray texts = object.value(key).toArray();
    QList<QByteArray> list;
    for (qsizetype i = 0; i < texts.size(); ++i)
        list.append(encoded.isEmpty() ? texts[i].toString().toUtf8() : QByteArray::fromBase64(encoded[i].toString().toLatin1()));
    return list;
}

std::vector<QJsonObject> JsonLines(const QByteArray &output)
{
    std::vector<QJsonObject> objects;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_TRUE(document.isObject()) << error.errorString().toStdString() << ": " << line.constData();
        objects.push_back(document.object());
    }
    return objects;
}

std::vector<Record> JsonRecords(const QByteArray &output)
{
    std::vector<Record> records;
    for (const QJsonObject &object : JsonLines(output)) {
        const QByteArray status = object.value(QStringLiteral("status")).toString().toUtf8();
        const bool done = status == "OK" || status == "PLAN";
        records.push_back({status, JsonBytes(object, QStringLiteral("source")),
                           done ? JsonBytes(object, QStringLiteral("output")) : JsonBytes(object, QStringLiteral("reason"))});
    }
    return records;
}

// The records of a run in either machine format, by their source.
std::map<QByteArray, Record> BySource(const std::vector<Record> &records)
{
    std::map<QByteArray, Record> map;
    for (const Record &record : records)
        EXPECT_TRUE(map.emplace(record.source, record).second) << "two records for " << record.source.constData();
    return map;
}

std::vector<std::string> Batch(std::vector<std::string> more)
{
    std::vector<std::string> arguments{"--settings", testsupport::EmptySettingsFile, "--set", "C3_01=7"}; // FLAC
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

bool IsFlac(const fs::path &file)
{
    return testsupport::ReadBytes(file).startsWith("fLaC");
}

// What the program says once when standard output fails with `code`.
QByteArray CannotWrite(int code)
{
    return "sorvane-batch: cannot write to standard output: " + QByteArray::fromStdString(std::generic_category().message(code))
        + '\n';
}

// The length of an audio file in seconds, as the converter's prober reads it; 0 when it cannot.
double Seconds(const fs::path &file)
{
    const ChildResult probe = RunChild(sorvane::PathFromQt(QStandardPaths::findExecutable(QStringLiteral("ffprobe"))),
                                       {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.native()});
    return probe.exitCode == 0 ? probe.standardOutput.trimmed().toDouble() : 0;
}

void ExpectNoPartialFile(const fs::path &folder)
{
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".sorvane-")) << entry.path();
}

class BatchScripting : public batchsupport::ToneTest
{
protected:
    // Every hostile name as a source in `folder`, with the output each gets beside it.
    std::map<QByteArray, Record> placeHostileNames(const fs::path &folder, const char *status)
    {
        std::map<QByteArray, Record> expected;
        for (const std::string &stem : HostileStems) {
            const QByteArray source = PathBytes(place(folder / (stem + ".wav")));
            expected[source] = {status, source, PathBytes(folder / (stem + ".flac"))};
        }
        return expected;
    }
};

// Every name comes through --null and --json whole, from a plan and from a
// run, and a list of them read with --files-from names the same sources.
TEST_F(BatchScripting, HostileNamesRoundTripThroughNullJsonAndFilesFrom)
{
    Folder root;
    const auto planned = placeHostileNames(root.path(), "PLAN");
    const auto sourcesBefore = Checksums(root.path());
    const std::pair<const char *, std::vector<Record> (*)(const QByteArray &)> formats[] = {
        {"--null", NullRecords},
        {"--json", JsonRecords},
    };
    for (const auto &[format, parse] : formats) {
        SCOPED_TRACE(format);
        const ChildResult plan = RunChild(BatchPath(), Batch({"--plan", format, root.path().native()}));
        EXPECT_EQ(plan.exitCode, 0) << plan.standardError.constData();
        EXPECT_EQ(BySource(parse(plan.standardOutput)), planned);
        EXPECT_EQ(plan.standardError, QByteArray::number(qsizetype(planned.size())) + " planned, 0 refused\n");

        const ChildResult run = RunChild(BatchPath(), Batch({format, root.path().native()}));
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        std::map<QByteArray, Record> converted = planned;
        for (auto &[source, record] : converted) {
            record.status = "OK";
            EXPECT_TRUE(IsFlac(sorvane::PathFromBytes(record.third))) << record.third.constData();
            fs::remove(sorvane::PathFromBytes(record.third));
        }
        EXPECT_EQ(BySource(parse(run.standardOutput)), converted);
        EXPECT_TRUE(run.standardError.endsWith(" converted, 0 failed\n")) << run.standardError.constData();
        EXPECT_EQ(Checksums(root.path()), sourcesBefore);
    }

    // A NUL-separated list of every source, and a line list from standard
    // input: given in reverse, with empty entries, the sources come in list
    // order, each relative one exactly as listed.
    Folder lists;
    std::string nulList(2, '\0');
    for (auto it = planned.rbegin(); it != planned.rend(); ++it)
        nulList += it->first.toStdString() + '\0';
    testsupport::WriteBytes(lists / "nul", nulList);
    const ChildResult fromNulList = RunChild(BatchPath(), Batch({"--plan", "--null", "--files-from", (lists / "nul").native()}));
    EXPECT_EQ(fromNulList.exitCode, 0) << fromNulList.standardError.constData();
    const std::vector<Record> nulRecords = NullRecords(fromNulList.standardOutput);
    const auto inFolderOrder = NullRecords(RunChild(BatchPath(), Batch({"--plan", "--null", root.path().native()})).standardOutput);
    EXPECT_EQ(nulRecords, inFolderOrder);

    testsupport::WriteBytes(lists / "lines", "-leading dash.wav\n\n./tab\there.wav\n" + std::string(HostileStems[3]) + ".wav");
    const ChildResult fromLines = RunChild(BatchPath(), Batch({"--plan", "--files-from", "-"}),
                                           {.workingFolder = root.path(), .standardInput = lists / "lines"});
    EXPECT_EQ(fromLines.exitCode, 0) << fromLines.standardError.constData();
    const QByteArray cp932 = QByteArray::fromStdString(HostileStems[3]);
    EXPECT_EQ(fromLines.standardOutput, "PLAN\t-leading dash.wav\t-leading dash.flac\n"
                                        "PLAN\t./tab\there.wav\t./tab\there.flac\n"
                                        "PLAN\t" + cp932 + ".wav\t" + cp932 + ".flac\n"
                                        "3 planned, 0 refused\n");
}

// The plan names every output exactly as a run then writes it, refusals
// included, and creates nothing; in each destination mode, with names that
// collide inside the list and with files already there.
TEST_F(BatchScripting, ARunWritesWhatThePlanSaid)
{
    struct Case
    {
        const char *title;
        std::vector<std::string> mode; // "%" stands for the folder
        std::vector<std::string> sources;
        std::vector<std::string> outputs; // relative to the folder; empty: refused
    };
    const Case cases[] = {
        {"beside, new names", {"--set", "C1_02=0"}, {"a.ogg", "a.wav", "b.flac", "b.wav"},
         {"a.flac", Prefix + "a.flac", Prefix + "b.flac", ""}},
        {"beside, overwriting", {"--set", "C1_02=1"}, {"a.ogg", "a.wav", "b.flac"}, {"a.flac", "", ""}},
        {"into a folder", {"--set", "C1_02=2", "--set", "C1_03=%/out/new"}, {"a.ogg", "a.wav", "sub/a.wav"},
         {"out/new/a.flac", "out/new/" + Prefix + "a.flac", ""}},
        {"into a folder, keeping folders", {"--set", "C1_02=3", "--set", "C1_03=%/out"}, {"x/a.ogg", "x/a.wav", "y/a.wav"},
         {"out/x/a.flac", "out/x/" + Prefix + "a.flac", "out/y/a.flac"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Folder root;
        for (const std::string &source : c.sources)
            place(root / source);
        const auto before = Checksums(root.path());
        std::vector<std::string> arguments = c.mode;
        for (std::string &argument : arguments)
            if (const std::size_t at = argument.find('%'); at != std::string::npos)
                argument.replace(at, 1, root.path().native());
        arguments.insert(arguments.end(), {"--jobs", "2", "--null", root.path().native()});
        arguments.insert(arguments.begin(), "--plan");
        const ChildResult plan = RunChild(BatchPath(), Batch(arguments));
        EXPECT_EQ(Checksums(root.path()), before);
        EXPECT_FALSE(fs::exists(root / "out")) << "the plan made the destination folder";
        arguments.erase(arguments.begin());
        const ChildResult run = RunChild(BatchPath(), Batch(arguments));

        const bool anyRefused = std::count(c.outputs.begin(), c.outputs.end(), "") > 0;
        EXPECT_EQ(plan.exitCode, anyRefused ? 1 : 0);
        EXPECT_EQ(run.exitCode, plan.exitCode);
        std::vector<Record> planned = NullRecords(plan.standardOutput);
        ASSERT_EQ(planned.size(), c.sources.size());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const bool refused = c.outputs[i].empty();
            EXPECT_EQ(planned[i].status, refused ? "REFUSED" : "PLAN");
            EXPECT_EQ(planned[i].source, PathBytes(root / c.sources[i]));
            if (!refused) {
                EXPECT_EQ(planned[i].third, PathBytes(root / c.outputs[i]));
                EXPECT_TRUE(IsFlac(root / c.outputs[i])) << c.outputs[i];
            }
            planned[i].status = refused ? "FAILED" : "OK";
        }
        EXPECT_EQ(NullRecords(run.standardOutput), planned);
    }
}

// One source to a decided output with the rules of a run: a taken name is
// never overwritten where the mode does not overwrite, what a run refuses is
// refused, and a conversion that goes through is dated and leaves no hidden file.
TEST_F(BatchScripting, OutputConvertsOneSourceToTheDecidedNameOrRefuses)
{
    struct Case
    {
        const char *title;
        std::vector<std::string> mode;
        std::string output;   // relative to the folder
        const char *existing; // content of a file already at the output, or nullptr
        bool writeProtected;
        QString refusal;      // empty: converted
    };
    const Case cases[] = {
        {"beside, taken", {"--set", "C1_02=0"}, "taken.flac", "keep me", false, sorvane::OutputNameTakenReason},
        {"into a folder, taken", {"--set", "C1_02=2", "--set", "C1_03=elsewhere"}, "out/taken.flac", "keep me", false,
         sorvane::OutputNameTakenReason},
        {"overwriting, write-protected", {"--set", "C1_02=1"}, "locked.flac", "keep me", true,
         sorvane::OutputWriteProtectedReason},
        {"overwriting, the source itself", {"--set", "C1_02=1"}, "./in/a.wav", nullptr, false,
         sorvane::OutputIsSourceReason},
        {"beside, free", {"--set", "C1_02=0"}, "in/a name of my own.flac", nullptr, false, {}},
        {"overwriting", {"--set", "C1_02=1"}, "old.flac", "old", false, {}},
        {"into a folder not there yet", {"--set", "C1_02=2", "--set", "C1_03=elsewhere"}, "new/deeper/a.flac", nullptr,
         false, {}},
        {"keeping folders, not there yet", {"--set", "C1_02=3", "--set", "C1_03=elsewhere"}, "tree/deeper/a.flac", nullptr,
         false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Folder root;
        const fs::path source = place(root / "in" / "a.wav");
        const auto sourceTime = batchsupport::FileTime(std::chrono::sys_days{std::chrono::May / 4 / 2019},
                                                       std::chrono::hours(7) + std::chrono::milliseconds(1234));
        fs::last_write_time(source, sourceTime);
        const fs::path output = root / c.output;
        if (c.existing) {
            fs::create_directories(output.parent_path());
            testsupport::WriteBytes(output, c.existing);
            if (c.writeProtected)
                fs::permissions(output, fs::perms::owner_read);
        }
        const auto before = Checksums(root.path());
        std::vector<std::string> arguments = c.mode;
        arguments.insert(arguments.end(), {"--output", c.output, "--", "in/a.wav"});
        const ChildResult run = RunChild(BatchPath(), Batch(arguments), {.workingFolder = root.path()});

        if (c.refusal.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.standardOutput.constData();
            EXPECT_EQ(run.standardOutput, "OK\tin/a.wav\t" + QByteArray::fromStdString(c.output) + "\n1 converted, 0 failed\n");
            EXPECT_TRUE(IsFlac(output));
            EXPECT_EQ(fs::last_write_time(output), sourceTime);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "FAILED\tin/a.wav\t" + c.refusal.toUtf8() + "\n0 converted, 1 failed\n");
            EXPECT_EQ(Checksums(root.path()), before);
        }
        EXPECT_EQ(testsupport::ReadBytes(source), testsupport::ReadBytes(tone()));
        ExpectNoPartialFile(root.path());
        EXPECT_FALSE(fs::exists(root / "elsewhere")) << "the chosen folder is not the decided output's";
    }
}

// The dry run's argument lists, quoted for sh and piped into it as a script,
// and taken from JSON and started as they are, convert every hostile name,
// relative ones that look like options included. Long names make the script
// longer than the shell reads at once, so a converter reading its standard
// input would swallow lines.
TEST_F(BatchScripting, DryRunCommandsRunAsTheyAre)
{
    Folder root;
    std::vector<std::string> arguments = Batch({"--dry-run", "--"});
    std::vector<fs::path> outputs;
    std::vector<std::string> stems = HostileStems;
    for (int i = 10; i < 26; ++i)
        stems.push_back("long " + std::to_string(i) + ' ' + std::string(240, 'x'));
    for (const std::string &stem : stems) {
        place(root / (stem + ".wav"));
        arguments.push_back(stem + ".wav");
        outputs.push_back(root / (stem + ".flac"));
    }
    const auto before = Checksums(root.path());
    const auto expectConverted = [&] {
        for (const fs::path &output : outputs) {
            EXPECT_TRUE(IsFlac(output)) << output;
            fs::remove(output);
        }
        EXPECT_EQ(Checksums(root.path()), before);
    };

    std::vector<std::string> shell = arguments;
    shell.insert(shell.begin(), "--shell");
    const ChildResult script = RunChild(BatchPath(), shell, {.workingFolder = root.path()});
    ASSERT_EQ(script.exitCode, 0) << script.standardError.constData();
    ASSERT_GT(script.standardOutput.size(), 9000);
    testsupport::WriteBytes(m_tone / "script", script.standardOutput.toStdString());
    const ChildResult sh = RunChild("/bin/sh", {}, {.workingFolder = root.path(), .standardInput = m_tone / "script"});
    EXPECT_EQ(sh.exitCode, 0) << sh.standardError.constData();
    expectConverted();

    std::vector<std::string> json = arguments;
    json.insert(json.begin(), "--json");
    const ChildResult lines = RunChild(BatchPath(), json, {.workingFolder = root.path()});
    ASSERT_EQ(lines.exitCode, 0) << lines.standardError.constData();
    const std::vector<QJsonObject> objects = JsonLines(lines.standardOutput);
    ASSERT_EQ(objects.size(), outputs.size());
    const fs::path converter = sorvane::PathFromQt(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    for (const QJsonObject &object : objects) {
        const QList<QByteArray> command = JsonByteList(object, QStringLiteral("command"));
        ASSERT_GT(command.size(), 1);
        EXPECT_EQ(command.front(), "ffmpeg");
        std::vector<std::string> converterArguments;
        for (qsizetype i = 1; i < command.size(); ++i)
            converterArguments.push_back(command[i].toStdString());
        const ChildResult converted = RunChild(converter, converterArguments, {.workingFolder = root.path()});
        EXPECT_EQ(converted.exitCode, 0) << converted.standardError.constData();
    }
    expectConverted();
}

// A script tells failures apart by the JSON record's "code", which stays
// whatever words the reason has; a record that converted or is planned has none.
TEST_F(BatchScripting, JsonRecordsNameEachFailureByAStableCode)
{
    Folder root;
    place(root / "a.wav");
    testsupport::WriteBytes(root / "b.wav", "no sound in here");
    place(root / "c.wav");
    testsupport::WriteBytes(root / "c.flac", "taken");
    const auto codes = [](const QByteArray &output) {
        std::map<std::string, QString> bySource;
        for (const QJsonObject &object : JsonLines(output))
            bySource[fs::path(object.value(QStringLiteral("source")).toString().toStdString()).filename()]
                = object.value(QStringLiteral("code")).toString(QStringLiteral("(none)"));
        return bySource;
    };
    const ChildResult overwriting = RunChild(BatchPath(), Batch({"--plan", "--json", "--set", "C1_02=1", root.path().native()}));
    EXPECT_EQ(codes(overwriting.standardOutput), (std::map<std::string, QString>{
        {"a.wav", "(none)"}, {"b.wav", "(none)"}, {"c.flac", "output_is_source"}, {"c.wav", "(none)"}}));
    testsupport::WriteBytes(root / (Prefix + "c.flac"), "taken too");
    const ChildResult newNames = RunChild(BatchPath(), Batch({"--plan", "--json", root.path().native()}));
    EXPECT_EQ(codes(newNames.standardOutput)["c.wav"], "name_taken");
    fs::remove(root / (Prefix + "c.flac"));
    fs::remove(root / "c.flac");
    const ChildResult run = RunChild(BatchPath(), Batch({"--json", root.path().native()}));
    EXPECT_EQ(codes(run.standardOutput), (std::map<std::string, QString>{
        {"a.wav", "(none)"}, {"b.wav", "source_unreadable"}, {"c.wav", "(none)"}}));
}

// Standard output on a full disk: a run stops after the record that could
// not be written and takes no further source, a plan and a dry run stop
// printing; each says so once and ends with status 1.
TEST_F(BatchScripting, AFullStandardOutputEndsEveryModeWithStatus1)
{
    const std::pair<const char *, std::vector<std::string>> modes[] = {
        {"run", {"--jobs", "1"}},
        {"plan", {"--plan", "--null"}},
        {"dry run", {"--dry-run", "--json"}},
        {"help", {"--help"}},
    };
    for (const auto &[title, mode] : modes) {
        SCOPED_TRACE(title);
        Folder root;
        for (const char *name : {"a.wav", "b.wav", "c.wav"})
            place(root / name);
        const auto before = Checksums(root.path());
        std::vector<std::string> arguments = mode;
        arguments.push_back(root.path().native());
        const ChildResult result = RunChild(BatchPath(), Batch(arguments), {.standardOutput = "/dev/full"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, CannotWrite(ENOSPC));
        auto after = Checksums(root.path());
        if (title == std::string("run")) {
            EXPECT_TRUE(IsFlac(root / "a.flac"));
            after.erase(root / "a.flac");
        }
        EXPECT_EQ(after, before) << "a source after the failed record was converted";
        ExpectNoPartialFile(root.path());
    }
}

// The reader of standard output goes after the first byte, as `| head -c 1`
// does, while later sources convert two at a time: the run stops as a
// signal stops it, the conversion under way leaves nothing behind, and the
// program says why once and ends with 141 instead of being killed by SIGPIPE.
TEST_F(BatchScripting, AClosedPipeStopsTheRunWithStatus141)
{
    const fs::path noise = m_tone / "noise.wav";
    const ChildResult made = RunChild(sorvane::PathFromQt(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
                                      {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                       "anoisesrc=duration=30:sample_rate=44100", noise.native()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError.constData();
    // The last source is the longest: it starts first, and is still running
    // when the closed pipe is found at the second record.
    const ChildResult longer = RunChild(sorvane::PathFromQt(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
                                        {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                         "anoisesrc=duration=120:sample_rate=44100", (m_tone / "longer.wav").native()});
    ASSERT_EQ(longer.exitCode, 0) << longer.standardError.constData();
    Folder root;
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        fs::copy_file(noise, root / name);
    fs::copy_file(m_tone / "longer.wav", root / "d.wav");
    const auto before = Checksums(root.path());

    Child batch(BatchPath(), Batch({"--set", "C3_01=13", "--jobs", "2", root.path().native()}),
                {.pipedStandardOutput = true});
    char first = 0;
    EXPECT_EQ(::read(batch.outputPipe(), &first, 1), 1);
    batch.closeOutputPipe();
    const ChildResult run = batch.wait();

    EXPECT_EQ(first, 'O');
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 141);
    EXPECT_EQ(run.standardError, CannotWrite(EPIPE));
    ExpectNoPartialFile(root.path());
    EXPECT_FALSE(fs::exists(root / "d.mp3")) << "the run went on";
    auto after = Checksums(root.path());
    for (const char *name : {"a", "b", "c"}) {
        const fs::path output = root / (std::string(name) + ".mp3");
        if (after.erase(output) > 0) {
            EXPECT_NEAR(Seconds(output), Seconds(root / (std::string(name) + ".wav")), 0.1) << output;
        }
    }
    EXPECT_EQ(after, before);
}

// A NUL-ended list read by lines (find -print0 without --null): to the
// system its entry ".\0x" is ".", and searching it would find "." below
// itself for ever. The entry is named and passed over, the others are still
// taken, and the program ends at once well inside a memory limit.
TEST_F(BatchScripting, AListEntryHoldingNulIsNamedAndPassedOver)
{
    Folder root;
    place(root / "sub" / "a.wav");
    place(root / "b.wav");
    testsupport::WriteBytes(m_tone / "list", std::string(".\0x\nb.wav\n", 10));
    const std::pair<std::vector<std::string>, QByteArray> modes[] = {
        {{"--plan"}, "PLAN\tb.wav\tb.flac\n1 planned, 0 refused\n"},
        {{}, "OK\tb.wav\tb.flac\n1 converted, 0 failed\n"},
    };
    for (const auto &[mode, records] : modes) {
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), {"--files-from", "-"});
        const ChildResult result = RunChild(BatchPath(), Batch(arguments),
                                            {.workingFolder = root.path(), .addressSpaceLimit = 1LL << 30,
                                             .timeout = std::chrono::seconds(60), .standardInput = m_tone / "list"});
        ASSERT_FALSE(result.hung);
        EXPECT_EQ(result.exitCode, 1) << "signal " << result.signal;
        EXPECT_EQ(result.standardError, "sorvane-batch: a --files-from entry holds a NUL byte: .\\0x; "
                                        "NUL-ended lists need --null\n");
        EXPECT_EQ(result.standardOutput, records);
    }
}

} // namespace
