/*
 * Splits path text by the rule's delimiters into folder, name and extension, each returned as a
 * view into the given text. FolderPart finds the last delimiter; NamePart and Extension build on
 * it, and ChangeExtension cuts off the extension and appends the new one.
 */
#include "paths/pathparts.h"

#include <cstring>

namespace sorvane {

namespace {

// Where the last '/' is; glibc finds it many bytes at a time.
std::size_t LastSlash(std::string_view path)
{
#ifdef __GLIBC__
    if (path.empty())
        return std::string_view::npos;
    const void *slash = ::memrchr(path.data(), '/', path.size());
    return slash ? std::size_t(static_cast<const char *>(slash) - path.data()) : std::string_view::npos;
#else
    return path.rfind('/');
#endif
}

} // namespace

char FolderSeparator(PathRule rule)
{
    return rule == PathRule::Windows ? '\\' : '/';
}

std::string_view FolderPart(std::string_view path, PathRule rule)
{
    // Under the Windows rule "C:a.txt" splits at the colon (index 1), giving folder "C:" and name
    // "a.txt".
    const std::size_t last = rule == PathRule::Windows ? path.find_last_of("\\:") : LastSlash(path);
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

std::string_view NamePart(std::string_view path, PathRule rule)
{
    return path.substr(FolderPart(path, rule).size());
}

std::string_view Extension(std::string_view path, PathRule rule)
{
    const std::string_view name = NamePart(path, rule);
    // Only the name part is searched, so "a/b.c/d" has no extension: the dot lies in the folder.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string ChangeExtension(std::string_view path, std::string_view extension, PathRule rule)
{
    // Example: "x/song.flac" with ".mp3" gives "x/song.mp3"; a path without a dot in its name just
    // gets the extension appended.
    std::string result(path.substr(0, path.size() - Extension(path, rule).size()));
    result += extension;
    return result;
}

} // namespace sorvane
