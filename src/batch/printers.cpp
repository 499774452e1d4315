/*
 * Turns conversion results, plans, dry-run commands and folder-sync orphans into records on
 * standard output, in one of three formats: TAB-separated lines, NUL-ended fields, or one compact
 * JSON object a line. Every RecordPrinter method picks its format branch and ends in record() or
 * json(), which hand the bytes to StandardOutput::write. That stops writing after the first failed
 * write, keeps the error, and calls its failure handler once through check(). summary() flushes
 * first and prints only when every record came through. Refusals in the text formats, and the
 * summary outside Lines, go to standard error through the unchecked Print.
 */
#include "printers.h"

#include "converter/commandline.h"
#include "paths/pathtext.h"
#include "run/conversionjob.h"
#include "run/outputchecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>
#include <cerrno>

using namespace sorvane;

namespace {

// A JSON string is Unicode: bytes that are not UTF-8 go in as U+FFFD, and the
// exact bytes in base64 beside them under "<key>_base64".
void AddBytes(QJsonObject &object, const QString &key, const QByteArray &bytes)
{
    object.insert(key, QString::fromUtf8(bytes));
    if (!bytes.isValidUtf8())
        object.insert(key + QStringLiteral("_base64"), QString::fromLatin1(bytes.toBase64()));
}

// The same for a list: "<key>_base64" then holds every element in base64.
void AddByteList(QJsonObject &object, const QString &key, const QList<QByteArray> &list)
{
    QJsonArray texts;
    QJsonArray encoded;
    bool allUtf8 = true;
    for (const QByteArray &bytes : list) {
        texts.append(QString::fromUtf8(bytes));
        encoded.append(QString::fromLatin1(bytes.toBase64()));
        allUtf8 = allUtf8 && bytes.isValidUtf8();
    }
    object.insert(key, texts);
    if (!allUtf8)
        object.insert(key + QStringLiteral("_base64"), encoded);
}

// status, source, and the output or the reason (both when a failed source had an output name).
QJsonObject JsonRecord(const char *status, const std::filesystem::path &source, const std::filesystem::path &output,
                       FailureKind kind, const QString &reason)
{
    // An empty output path leaves "output" out. FailureKind::None leaves out both "code" and
    // "reason", so a success record has no empty reason field.
    QJsonObject object{{QStringLiteral("status"), QLatin1String(status)}};
    AddBytes(object, QStringLiteral("source"), PathBytes(source));
    if (!output.empty())
        AddBytes(object, QStringLiteral("output"), PathBytes(output));
    if (kind != FailureKind::None) {
        object.insert(QStringLiteral("code"), FailureCode(kind));
        object.insert(QStringLiteral("reason"), reason);
    }
    return object;
}

// The converter's name and arguments as the process would get them.
QList<QByteArray> ConverterArgv(const OptionSet &options, const std::filesystem::path &source,
                                const std::filesystem::path &output, std::optional<double> gainDecibels)
{
    // The first element is the converter's name in UTF-8, followed by the argument bytes from the
    // same command line that a real run would build.
    return QList<QByteArray>{ConverterName().toUtf8()}
    + ConverterCommandLine(options, source, output, gainDecibels).argumentBytes();
}

} // namespace

void Print(std::FILE *stream, const QByteArray &bytes)
{
    // The count that fwrite returns is ignored, so a short or failed write goes unnoticed here.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void StandardOutput::write(QByteArrayView bytes)
{
    // Once m_error is set, every later write is dropped without a call. A short write counts as a
    // failure just like an error.
    if (m_error == 0)
        check(std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()));
}

bool StandardOutput::flush()
{
    // The && skips fflush after an earlier failure and returns false. ferror also catches an error
    // the stream recorded earlier without a failing call here.
    return m_error == 0 && check(std::fflush(stdout) == 0 && !std::ferror(stdout));
}

bool StandardOutput::check(bool done)
{
    if (done)
        return true;
    // EIO stands in when errno is 0, so m_error never stays 0 after a failure; that non-zero value
    // is what blocks every later write and flush.
    m_error = errno != 0 ? errno : EIO;
    if (m_onFailure)
        m_onFailure();
    return false;
}

// One write a record: a long list gives many.
void RecordPrinter::record(std::initializer_list<QByteArrayView> fields) const
{
    // In Null format every field, the last too, ends in NUL and left is never counted down. In
    // Lines, left counts down from the field count, so {"OK", src, out} gives tabs after 2 and 1
    // left and a newline at 0: "OK\tsrc\tout\n".
    const bool null = m_format == RecordFormat::Null;
    std::size_t left = fields.size();
    m_record.resize(0); // keeps its capacity, unlike clear()
    for (const QByteArrayView field : fields)
        m_record.append(field).append(null ? '\0' : --left > 0 ? '\t' : '\n');
    // The whole record goes out in one checked write, so a failure is caught per record.
    m_output.write(m_record);
}

void RecordPrinter::json(const QJsonObject &object) const
{
    // Compact output escapes line breaks inside strings, so the object plus the newline is exactly
    // one line.
    m_output.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void RecordPrinter::result(const ConversionResult &result) const
{
    const bool converted = result.outcome == ConversionOutcome::Converted;
    // Skipped is tested first, so it prints SKIPPED in every format. A text FAILED record carries
    // the reason in place of the output, while JSON keeps both.
    if (result.outcome == ConversionOutcome::Skipped)
        skipped(result.source, result.output);
    else if (m_format == RecordFormat::Json)
        json(JsonRecord(converted ? "OK" : "FAILED", result.source, result.output, result.kind, result.reason));
    else if (converted)
        record({"OK", PathByteString(result.source), PathByteString(result.output)});
    else
        record({"FAILED", PathByteString(result.source), result.reason.toUtf8()});
}

// An output the folder-sync mode leaves as it is.
void RecordPrinter::skipped(const std::filesystem::path &source, const std::filesystem::path &output) const
{
    if (m_format == RecordFormat::Json)
        json(JsonRecord("SKIPPED", source, output, FailureKind::None, {}));
    else
        record({"SKIPPED", PathByteString(source), PathByteString(output)});
}

void RecordPrinter::orphan(const char *status, const std::filesystem::path &output) const
{
    if (m_format == RecordFormat::Json) {
        // An orphan has no source, so this object carries only the status and the output.
        QJsonObject object{{QStringLiteral("status"), QLatin1String(status)}};
        AddBytes(object, QStringLiteral("output"), PathBytes(output));
        json(object);
    } else {
        record({status, PathByteString(output)});
    }
}

void RecordPrinter::plan(const std::filesystem::path &source, const OutputDecision &decision,
                         const QByteArray &loudness) const
{
    // upToDate wins over a refusal, so such a decision prints SKIPPED. The loudness goes in only
    // for a PLAN: as a Latin-1 string in JSON, or as a fourth field in text.
    const bool refused = !decision.refusal.isEmpty();
    if (decision.upToDate) {
        skipped(source, decision.output);
    } else if (m_format == RecordFormat::Json) {
        QJsonObject object
            = JsonRecord(refused ? "REFUSED" : "PLAN", source, decision.output, decision.refusalKind, decision.refusal);
        if (!refused && !loudness.isEmpty())
            object.insert(QStringLiteral("loudness"), QString::fromLatin1(loudness));
        json(object);
    } else if (refused) {
        record({"REFUSED", PathByteString(source), decision.refusal.toUtf8()});
    } else if (!loudness.isEmpty()) {
        record({"PLAN", PathByteString(source), PathByteString(decision.output), loudness});
    } else {
        record({"PLAN", PathByteString(source), PathByteString(decision.output)});
    }
}

bool RecordPrinter::dryRun(const OptionSet &options, const std::filesystem::path &source,
                           const OutputDecision &decision, bool shell, std::optional<double> gainDecibels) const
{
    const bool refused = !decision.refusal.isEmpty();
    // The NUL ending keeps any path byte from splitting a command in Null format; Lines and shell
    // output end each command with a newline.
    const char end = m_format == RecordFormat::Null ? '\0' : '\n';
    // Returns true with nothing printed, because no converter would run.
    if (decision.upToDate)
        return true; // nothing would run
    if (m_format == RecordFormat::Json) {
        QJsonObject object
            = JsonRecord(refused ? "REFUSED" : "PLAN", source, decision.output, decision.refusalKind, decision.refusal);
        if (!refused)
            AddByteList(object, QStringLiteral("command"), ConverterArgv(options, source, decision.output, gainDecibels));
        json(object);
    } else if (refused) {
        // Always ends with a newline, even in Null format: "source\treason\n" on standard error.
        Print(stderr, PathBytes(source) + '\t' + decision.refusal.toUtf8() + '\n');
    } else if (shell) {
        QList<QByteArray> words;
        for (const QByteArray &argument : ConverterArgv(options, source, decision.output, gainDecibels))
            words.append(ShellQuoted(argument));
        // The converter reads its standard input for commands: from a script
        // piped into sh it would eat the lines after its own.
        m_output.write(words.join(' ') + " </dev/null" + end);
    } else {
        // Without shell, the text comes from BuildCommandLine itself rather than from the quoted
        // argv.
        m_output.write(BuildCommandLine(options, source, decision.output, gainDecibels).text() + end);
    }
    return !refused;
}

void RecordPrinter::summary(const QByteArray &text) const
{
    // A failed flush also covers any record whose write already failed.
    if (!m_output.flush())
        return; // the records did not all come through: the counts would mislead
    // Only Lines puts the summary on standard output; with Null and Json it goes to standard
    // error, so the record stream keeps one shape.
    if (m_format == RecordFormat::Lines)
        m_output.write(text + '\n');
    else
        Print(stderr, text + '\n');
}
