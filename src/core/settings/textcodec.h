#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// The encodings a user's text file may come in. Code page 932 is the Japanese
// Windows code page and the default.
enum class TextEncoding {
    CodePage932,
    Utf8,
    Utf8WithByteOrderMark,
};

// UTF-8 when `bytes` hold some non-ASCII character and are wholly valid
// UTF-8 (marked when they begin with the byte-order mark); otherwise code
// page 932, so plain ASCII (and an empty file) keeps the code page a new file
// gets.
TextEncoding DetectEncoding(const QByteArray &bytes);

// What a file in the encoding begins with before its text: the UTF-8
// byte-order mark, or nothing.
QByteArray ByteOrderMark(TextEncoding encoding);

// Text in the encoding (without its byte-order mark) for reading: bytes that
// are no character show as a substitute.
QString DecodeText(const QByteArray &bytes, TextEncoding encoding);

// The text when every byte of `bytes` belongs to a character of the
// encoding, or nothing.
std::optional<QString> DecodeWhole(const QByteArray &bytes, TextEncoding encoding);

// The text in the encoding (without a byte-order mark), or nothing when a
// character has no place in it.
std::optional<QByteArray> EncodeText(const QString &text, TextEncoding encoding);

// The first character of `text` that the encoding lacks; empty when it has them all.
QString FirstCharacterMissingFrom(const QString &text, TextEncoding encoding);

} // namespace sorvane
