/*
 * Builds the converter's command lines from the chosen options, keeping each piece both as display
 * text and as the exact argument bytes. A CommandLine is a sequence of pieces; text() joins their
 * texts, which FormatCapabilities also uses as a cache key, while arguments() and argumentBytes()
 * list the bare arguments in the same order. BuildCommandLine adds input, overwrite, threads,
 * range, codec, bit rate, sample rate, channels and volume in a fixed order, with the output last;
 * MeasureCommandLine instead decodes to 32-bit float WAV on standard output.
 */
#include "converter/commandline.h"

#include "loudness/loudness.h"
#include "options/optionset.h"
#include "paths/pathtext.h"

#include <QFile>

#include <algorithm>

namespace sorvane {
namespace {

QByteArray TwoDigits(int value)
{
    // Pads to at least two digits: 5 gives "05", while 123 stays "123".
    return QString(QStringLiteral("%1")).arg(value, 2, 10, QLatin1Char('0')).toUtf8();
}

QByteArray Clock(int hours, int minutes, int seconds)
{
    return TwoDigits(hours) + ':' + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

// Column 0 of the chosen row up to its unit; empty when the unit is missing.
QByteArray NumberBeforeUnit(const OptionList &list, QStringView unit)
{
    const QString text = list.selectedColumn(0);
    const qsizetype end = text.indexOf(unit);
    // Example: "128kbps" with unit "kbps" gives "128", to which the caller appends k to make
    // "128k".
    return end < 0 ? QByteArray() : text.left(end).toUtf8();
}

// Adds " -name value" when the list's effective row is not row 0.
void AddAudioOption(CommandLine &line, const OptionList &list, const QByteArray &name, const QByteArray &value)
{
    // Row 0 keeps the source's value, so no option is added for it.
    if (EffectiveRow(list) != 0)
        line.add(' ' + name + ' ' + value, {name, value});
}

void AddRange(CommandLine &line, const OptionSet &options)
{
    // Example: fields 0, 1, 30, 0, 0, 10 give -ss 00:01:30 -t 00:00:10, a start and a length.
    if (!options.C4_C5)
        return;
    const auto &f = options.C4_01;
    const QByteArray start = Clock(f[0], f[1], f[2]);
    const QByteArray length = Clock(f[3], f[4], f[5]);
    line.add(" -ss " + start, {"-ss", start});
    line.add(" -t " + length, {"-t", length});
}

} // namespace

std::filesystem::path PlainFilePath(const std::filesystem::path &path)
{
    // The ./ prefix keeps a relative name beginning with - from being read as an option; absolute
    // paths pass unchanged.
    return path.is_relative() ? std::filesystem::path(".") / path : path;
}

void CommandLine::add(const QByteArray &text, const QList<QByteArray> &arguments)
{
    m_pieces.append({text, arguments});
}

QByteArray CommandLine::text() const
{
    QByteArray result;
    for (const Piece &piece : m_pieces)
        result += piece.text;
    return result;
}

QStringList CommandLine::arguments() const
{
    QStringList result;
    for (const QByteArray &argument : argumentBytes())
        result.append(QFile::decodeName(argument));
    return result;
}

QList<QByteArray> CommandLine::argumentBytes() const
{
    QList<QByteArray> result;
    for (const Piece &piece : m_pieces)
        result.append(piece.arguments);
    return result;
}

QString ConverterName()
{
    return QStringLiteral("ffmpeg");
}

QString AsciiLower(QString text)
{
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

CommandLine BuildCommandLine(const OptionSet &options, const std::filesystem::path &source,
                             const std::filesystem::path &output, std::optional<double> gainDecibels)
{
    CommandLine line;
    // The program name is display text only and adds no argument.
    line.add(ConverterName().toUtf8() + ' ', {});
    const QByteArray sourceBytes = PathBytes(source);
    // The quotes exist only in the display text; the argument holds the raw path bytes.
    line.add("-i \"" + sourceBytes + '"', {"-i", sourceBytes});
    if (options.destinationMode() == DestinationMode::BesideOverwriting)
        line.add(" -y", {"-y"});
    if (options.C4_C1)
        line.add(" -threads 2", {"-threads", "2"});
    AddRange(line, options);
    line.add(" -flags bitexact", {"-flags", "bitexact"});
    line.add(" -vn", {"-vn"});
    // Row 0 copies the source codec; any other row uses column 1 of the format list, lowercased.
    const QByteArray codec = EffectiveRow(options.C3_01) == 0
        ? QByteArray("copy")
        : AsciiLower(options.C3_01.selectedColumn(1)).toUtf8();
    line.add(" -acodec " + codec, {"-acodec", codec});
    AddAudioOption(line, options.C3_02, "-ab", NumberBeforeUnit(options.C3_02, u"kbps") + 'k');
    AddAudioOption(line, options.C3_03, "-ar", NumberBeforeUnit(options.C3_03, u"Hz"));
    AddAudioOption(line, options.C3_04, "-ac", options.C3_04.selectedColumn(0).toUtf8());
    // With levelling on, the fixed volume choice is dropped; a given gain becomes a filter
    // instead, and without one no volume option is added.
    if (LevellingOf(options).kind == Levelling::None)
        AddAudioOption(line, options.C3_05, "-vol", options.C3_05.selectedColumn(0).toUtf8());
    else if (gainDecibels)
        line.add(" -af " + VolumeFilter(*gainDecibels), {"-af", VolumeFilter(*gainDecibels)});
    const QByteArray outputBytes = PathBytes(output);
    line.add(" \"" + outputBytes + '"', {outputBytes});
    return line;
}

CommandLine ConverterCommandLine(const OptionSet &options, const std::filesystem::path &source,
                                 const std::filesystem::path &output, std::optional<double> gainDecibels)
{
    return BuildCommandLine(options, PlainFilePath(source), PlainFilePath(output), gainDecibels);
}

CommandLine MeasureCommandLine(const OptionSet &options, const std::filesystem::path &source)
{
    CommandLine line;
    line.add(ConverterName().toUtf8() + ' ', {});
    line.add("-nostdin -v error", {"-nostdin", "-v", "error"});
    const QByteArray sourceBytes = PathBytes(PlainFilePath(source));
    line.add(" -i \"" + sourceBytes + '"', {"-i", sourceBytes});
    AddRange(line, options);
    line.add(" -vn -sn -dn", {"-vn", "-sn", "-dn"});
    AddAudioOption(line, options.C3_04, "-ac", options.C3_04.selectedColumn(0).toUtf8());
    // The final "-" sends the WAV data to standard output.
    line.add(" -c:a pcm_f32le -f wav -", {"-c:a", "pcm_f32le", "-f", "wav", "-"});
    return line;
}

QByteArray ShellQuoted(const QByteArray &argument)
{
    const auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("_-+=.,/:@%").contains(c);
    };
    // Non-empty arguments made only of these characters pass bare; anything else, the empty
    // argument included, is single-quoted, with each quote written as '\'' so that it's becomes
    // 'it'\''s'.
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), safe))
        return argument;
    QByteArray quoted = argument;
    return '\'' + quoted.replace('\'', "'\\''") + '\'';
}

} // namespace sorvane
