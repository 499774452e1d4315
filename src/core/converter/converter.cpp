#include "converter/converter.h"

#include "converter/commandline.h"
#include "system/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace sorvane {

QStringList ConverterSearchFolders()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.append(folder);
    return folders;
}

QString FindConverter()
{
    const QString found = QStandardPaths::findExecutable(ConverterName(), {QCoreApplication::applicationDirPath()});
    return found.isEmpty() ? QStandardPaths::findExecutable(ConverterName()) : found;
}

QString ConverterNotFoundMessage()
{
    return QCoreApplication::translate("Messages", "変換プログラム %1 が見つかりませんでした。\n探した場所: %2")
        .arg(ConverterName(), ConverterSearchFolders().join(QStringLiteral(", ")));
}

QString ConverterVersion(const QByteArray &versionOutput)
{
    static const QRegularExpression version(QStringLiteral(R"(^\S+ version (\S+))"));
    return version.match(QString::fromUtf8(versionOutput)).captured(1);
}

void PrepareConverterProcess(QProcess &process, const QString &program, const CommandLine &line)
{
    process.setProgram(program);
    process.setArguments(line.arguments());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    IsolateChildProcess(process);
}

namespace {

// The converter's words for an output it could not finish: a packet, the
// trailer or the closing of the file that failed.
bool SaysOutputNotWritten(QByteArrayView line)
{
    static constexpr QByteArrayView failures[] = {"Error writing trailer", "Error closing file",
                                                  "av_interleaved_write_frame():", "Error muxing a packet"};
    return std::any_of(std::begin(failures), std::end(failures),
                       [&](QByteArrayView failure) { return line.startsWith(failure); });
}

} // namespace

void ErrorTail::append(const QByteArray &chunk)
{
    for (const char c : chunk) {
        if (c == '\n' || c == '\r')
            endLine();
        else if (m_partial.size() < MaxLineLength)
            m_partial.append(c);
    }
}

void ErrorTail::endLine()
{
    if (m_partial.trimmed().isEmpty()) {
        m_partial.clear();
        return;
    }
    if (m_writeFailure.isEmpty() && SaysOutputNotWritten(m_partial))
        m_writeFailure = m_partial;
    m_encodedNothing = m_encodedNothing || m_partial.startsWith("Output file is empty, nothing was encoded");
    m_lines.append(m_partial);
    m_partial.clear();
    if (m_lines.size() > MaxLines)
        m_lines.removeFirst();
}

QStringList ErrorTail::lines() const
{
    QStringList result;
    for (const QByteArray &line : m_lines)
        result.append(QString::fromUtf8(line));
    if (!m_partial.trimmed().isEmpty())
        result.append(QString::fromUtf8(m_partial));
    return result;
}

namespace {

// The converter's closing words after a failure it has already explained.
bool IsClosingLine(const QString &line)
{
    static const QStringList closings{
        QStringLiteral("Conversion failed!"),
        QStringLiteral("Error initializing output stream"),
        QStringLiteral("Could not write header for output file"),
        QStringLiteral("Error marking filters as finished"),
    };
    return std::any_of(closings.begin(), closings.end(), [&](const QString &c) { return line.startsWith(c); });
}

// The "[component @ 0x55...] " tags before a message, nested ones included.
QString ComponentTags(const QString &line)
{
    static const QRegularExpression tags(QStringLiteral(R"(^(\[[^\]]* @ 0x[0-9a-fA-F]+\] *)+)"));
    return tags.match(line).captured();
}

// What the converter writes about its work whether it fails or not: the
// indented details, the stream descriptions, the progress lines and the
// encoders' closing statistics (the AAC encoder's "Qavg: 492.434").
bool IsReportLine(const QString &line)
{
    static const QStringList reports{
        QStringLiteral("Input #"),       QStringLiteral("Output #"), QStringLiteral("Stream mapping:"),
        QStringLiteral("Press [q]"),     QStringLiteral("size="),    QStringLiteral("video:"),
        QStringLiteral("Guessed Channel Layout"), QStringLiteral("Qavg:"),
    };
    const QString message = line.mid(ComponentTags(line).size());
    return message.trimmed().isEmpty() || line.front().isSpace()
        || std::any_of(reports.begin(), reports.end(), [&](const QString &r) { return message.startsWith(r); });
}

// A word on the way that explains nothing ("detected only with low score of
// 1, misdetection possible!"): the line after it says what went wrong.
bool IsWarningLine(const QString &line)
{
    return line.contains(QStringLiteral("misdetection possible"));
}

// "file: error": the converter's echo of the error of a message before it.
bool EchoesFileError(const QString &line, const QList<NamedFile> &files)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const NamedFile &file) { return line.startsWith(file.argument + QStringLiteral(": ")); });
}

} // namespace

QString ConverterReason(const QStringList &lines, const QList<NamedFile> &files)
{
    qsizetype at = lines.size() - 1;
    while (at >= 0 && (IsClosingLine(lines[at]) || IsReportLine(lines[at])))
        --at;
    if (at < 0)
        return {};
    if (at > 0 && EchoesFileError(lines[at], files) && !ComponentTags(lines[at - 1]).isEmpty()
        && !IsWarningLine(lines[at - 1]))
        --at;
    const QString tags = ComponentTags(lines[at]);
    if (!tags.isEmpty())
        while (at > 0 && ComponentTags(lines[at - 1]) == tags && !IsWarningLine(lines[at - 1]))
            --at;
    QString reason = lines[at].mid(tags.size()).trimmed();
    for (const NamedFile &file : files)
        reason.replace(file.argument, file.name);
    return reason;
}

namespace {

// The converter's words for a cause, in the order they are looked for on one line.
struct CauseWords
{
    const char *words;
    FailureKind kind;
};
constexpr CauseWords Causes[] = {
    {"No space left on device", FailureKind::DiskFull},
    {"Permission denied", FailureKind::AccessDenied},
    {"No such file or directory", FailureKind::FileMissing},
    {"copy and -vol are incompatible", FailureKind::CopyWithChanges},
    {"streamcopy cannot be used together", FailureKind::CopyWithChanges},
    {"Unknown encoder", FailureKind::EncoderMissing},
    {"Encoder not found", FailureKind::EncoderMissing},
    {"Automatic encoder selection failed", FailureKind::EncoderMissing},
    {"does not contain any stream", FailureKind::SourceWithoutAudio},
    {"matches no streams", FailureKind::SourceWithoutAudio},
    {"Cannot determine format of input stream", FailureKind::SourceUnreadable},
    {"maybe incorrect parameters such as bit_rate, rate", FailureKind::SettingsNotSupported},
};

FailureKind CauseOf(const QString &line, const QList<NamedFile> &files)
{
    for (const CauseWords &cause : Causes) {
        if (line.contains(QLatin1StringView(cause.words)))
            return cause.kind;
    }
    // The source echoed with any other error: it could not be opened as media.
    if (!files.isEmpty() && line.startsWith(files.front().argument + QStringLiteral(": ")))
        return FailureKind::SourceUnreadable;
    return FailureKind::ConverterSaid;
}

} // namespace

FailureKind ConverterFailureKind(const QStringList &lines, const QList<NamedFile> &files)
{
    for (qsizetype at = lines.size() - 1; at >= 0; --at) {
        if (const FailureKind kind = CauseOf(lines[at], files); kind != FailureKind::ConverterSaid)
            return kind;
    }
    return FailureKind::ConverterSaid;
}

} // namespace sorvane
