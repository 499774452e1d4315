#include "paths/pathtext.h"

#include "settings/textcodec.h"

#include <QFile>
#include <QStringList>

namespace sorvane {

QByteArray PathBytes(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return QByteArray(reinterpret_cast<const char *>(text.data()), qsizetype(text.size()));
#else
    return QByteArray::fromStdString(path.native());
#endif
}

std::filesystem::path PathFromByteString(std::string &&bytes)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
#else
    return std::filesystem::path(std::move(bytes));
#endif
}

std::filesystem::path PathFromByteView(std::string_view bytes)
{
    return PathFromByteString(std::string(bytes));
}

#ifdef _WIN32
std::string PathByteString(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#endif

std::filesystem::path PathFromBytes(const QByteArray &bytes)
{
    return PathFromByteString(bytes.toStdString());
}

QString DisplayPath(const std::filesystem::path &path)
{
    return QString::fromUtf8(PathBytes(path));
}

// Part by part: a folder named in UTF-8 may hold a file named in code page
// 932, and "/" is never part of a code page 932 character. A path that is
// UTF-8 throughout is decoded whole, which gives the same text unless a part
// begins with a byte-order mark (decoding part by part leaves it out).
QString ReadablePath(const std::filesystem::path &path)
{
    const QByteArray bytes = PathBytes(path);
    if (bytes.isValidUtf8() && !bytes.contains(ByteOrderMark(TextEncoding::Utf8WithByteOrderMark)))
        return QString::fromUtf8(bytes);
    QStringList parts;
    for (const QByteArray &part : bytes.split('/')) {
        std::optional<QString> text = DecodeWhole(part, TextEncoding::Utf8);
        if (!text)
            text = DecodeWhole(part, TextEncoding::CodePage932);
        parts.append(text ? *text : QString::fromUtf8(part));
    }
    return parts.join(u'/');
}

QString QtPath(const std::filesystem::path &path)
{
    return QFile::decodeName(PathBytes(path));
}

std::filesystem::path PathFromQt(const QString &path)
{
    return PathFromBytes(QFile::encodeName(path));
}

bool IsQtRepresentable(const std::filesystem::path &path)
{
    const QByteArray bytes = PathBytes(path);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

bool HoldsNul(const std::filesystem::path &path)
{
    return path.native().find(std::filesystem::path::value_type(0)) != std::filesystem::path::string_type::npos;
}

} // namespace sorvane
