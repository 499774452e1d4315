#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace sorvane {

// A path is the file system's bytes; these turn it into text only at the edges.

// The path's bytes, unchanged (UTF-8 where the system names files in UTF-16).
QByteArray PathBytes(const std::filesystem::path &path);
std::filesystem::path PathFromBytes(const QByteArray &bytes);
// The same from bytes in a std::string, taken over where the system names
// files in bytes.
std::filesystem::path PathFromByteString(std::string &&bytes);
std::filesystem::path PathFromByteView(std::string_view bytes);
// PathBytes() as a std::string, without a copy where the system names files in bytes.
#ifdef _WIN32
std::string PathByteString(const std::filesystem::path &path);
#else
inline const std::string &PathByteString(const std::filesystem::path &path)
{
    return path.native();
}
#endif
// The path for a person to read; bytes that are not UTF-8 show as U+FFFD.
QString DisplayPath(const std::filesystem::path &path);
// The path for a person to read in a list of files: as DisplayPath, except
// that a name that is not UTF-8 but is code page 932 (as archives made on
// Japanese Windows keep them) shows decoded that way.
QString ReadablePath(const std::filesystem::path &path);
// The path for QString-based APIs (QFile, QProcess). Exact only for names
// that QtCore can carry: see IsQtRepresentable.
QString QtPath(const std::filesystem::path &path);
std::filesystem::path PathFromQt(const QString &path);
// Whether QString round-trips the path's bytes (false for names that are not valid UTF-8).
bool IsQtRepresentable(const std::filesystem::path &path);
// Whether the path holds a NUL byte. The system reads a path only up to its
// first NUL, so such a path stands for another one than it spells.
bool HoldsNul(const std::filesystem::path &path);

// Hashes text of any string type alike, so a table keyed by std::string is
// searched with a std::string_view.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

} // namespace sorvane
