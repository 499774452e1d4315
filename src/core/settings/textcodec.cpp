/*
 * Detects, decodes and encodes the encodings a user's text file may come in: code page 932 through
 * Qt's codec name, UTF-8, and UTF-8 with its byte-order mark. Detection chooses UTF-8 only when
 * non-ASCII bytes are present and all valid. Reading decodes leniently with substitutes, while the
 * whole-or-nothing decode and the encode turn any error into no result.
 */
#include "settings/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace sorvane {
namespace {

// Qt's "Shift_JIS" codec is ICU's table for code page 932 (81 60 is U+FF5E).
const char *const CodePage932Name = "Shift_JIS";
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

bool IsAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; });
}

} // namespace

TextEncoding DetectEncoding(const QByteArray &bytes)
{
    // All-ASCII bytes, empty ones included, read the same either way, so the default code page is
    // kept.
    if (IsAscii(bytes))
        return TextEncoding::CodePage932;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decode() only converts when its result is taken
    if (utf8.hasError())
        return TextEncoding::CodePage932;
    // The mark is looked at only after the whole text, mark included, has decoded without error.
    return bytes.startsWith(Utf8ByteOrderMark) ? TextEncoding::Utf8WithByteOrderMark : TextEncoding::Utf8;
}

QByteArray ByteOrderMark(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8WithByteOrderMark ? Utf8ByteOrderMark : QByteArray();
}

QString DecodeText(const QByteArray &bytes, TextEncoding encoding)
{
    // A mark in the text is a character of it here: the file's own is taken off before.
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    // Stateless: each call starts fresh, with no bytes carried over from an earlier call.
    if (encoding == TextEncoding::CodePage932)
        return QStringDecoder(CodePage932Name, flags).decode(bytes);
    return QStringDecoder(QStringDecoder::Utf8, flags).decode(bytes);
}

std::optional<QString> DecodeWhole(const QByteArray &bytes, TextEncoding encoding)
{
    QStringDecoder decoder = encoding == TextEncoding::CodePage932
        ? QStringDecoder(CodePage932Name, QStringDecoder::Flag::Stateless)
        : QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> EncodeText(const QString &text, TextEncoding encoding)
{
    // UTF-8 is not checked for errors here; only code page 932 can report a character it lacks.
    if (encoding != TextEncoding::CodePage932)
        return text.toUtf8();
    QStringEncoder codePage932(CodePage932Name, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = codePage932.encode(text);
    if (codePage932.hasError())
        return std::nullopt;
    return bytes;
}

QString FirstCharacterMissingFrom(const QString &text, TextEncoding encoding)
{
    for (qsizetype at = 0; at < text.size();) {
        // A high surrogate is taken together with the unit after it, so a character outside the
        // Basic Multilingual Plane is tested as its two units.
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(at, length);
        if (!EncodeText(character, encoding))
            return character;
        at += length;
    }
    return {};
}

} // namespace sorvane
