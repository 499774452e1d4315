#include "paths/folderlookup.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace fs = std::filesystem;

namespace sorvane {

#if defined(__unix__) || defined(__APPLE__)

namespace {

// Asks about names in one folder before all of its names are read: more
// than one output decision makes, so a run never reads a whole folder.
constexpr int AsksBeforeListing = 16;
// A big folder is read whole only once there were about as many asks as it
// has blocks, which is when reading it costs no more than the asks would.
constexpr off_t FolderBytesPerAsk = 4096;

fs::file_type TypeOfMode(mode_t mode)
{
    return S_ISREG(mode)    ? fs::file_type::regular
           : S_ISDIR(mode)  ? fs::file_type::directory
           : S_ISLNK(mode)  ? fs::file_type::symlink
           : S_ISCHR(mode)  ? fs::file_type::character
           : S_ISBLK(mode)  ? fs::file_type::block
           : S_ISFIFO(mode) ? fs::file_type::fifo
           : S_ISSOCK(mode) ? fs::file_type::socket
                            : fs::file_type::unknown;
}

// The type a folder entry tells; none where the system does not say.
fs::file_type TypeOfEntry(unsigned char type)
{
    switch (type) {
    case DT_REG: return fs::file_type::regular;
    case DT_DIR: return fs::file_type::directory;
    case DT_LNK: return fs::file_type::symlink;
    case DT_CHR: return fs::file_type::character;
    case DT_BLK: return fs::file_type::block;
    case DT_FIFO: return fs::file_type::fifo;
    case DT_SOCK: return fs::file_type::socket;
    default: return fs::file_type::none;
    }
}

using Names = std::vector<std::pair<std::string_view, fs::file_type>>;

struct FolderCloser
{
    void operator()(DIR *folder) const { ::closedir(folder); }
};

// Reads every name in the open folder into `listing` and `names`; false
// when it cannot be read whole.
bool ReadNames(int folder, std::string &listing, Names &names)
{
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0); // closedir() closes its own
    const std::unique_ptr<DIR, FolderCloser> entries(copy >= 0 ? ::fdopendir(copy) : nullptr);
    if (!entries) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    std::vector<std::pair<std::size_t, fs::file_type>> starts;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(entries.get());
        if (!entry) {
            if (errno != 0)
                return false;
            break;
        }
        starts.emplace_back(listing.size(), TypeOfEntry(entry->d_type));
        listing.append(entry->d_name).push_back('\0');
    }
    names.reserve(starts.size());
    for (const auto &[start, type] : starts) // the listing no longer moves
        names.emplace_back(std::string_view(listing.data() + start), type);
    return true;
}

std::size_t SlotOf(std::string_view name, std::size_t mask)
{
    return std::hash<std::string_view>()(name) & mask;
}

// A table of the names' places in `names` + 1 (0: free) by their hashes, at
// most half full: a name is found at its slot or a few after it.
std::vector<std::uint32_t> NameTable(const Names &names)
{
    std::vector<std::uint32_t> table(std::bit_ceil(std::max<std::size_t>(2 * names.size(), 16)));
    const std::size_t mask = table.size() - 1;
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::size_t slot = SlotOf(names[index].first, mask);
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = std::uint32_t(index + 1);
    }
    return table;
}

// Whether each file in the folder has exactly one spelling, so that a name
// missing from the folder's names does not exist. Known only of the usual
// Linux file systems, in folders that do not fold case.
bool NamesAreExact([[maybe_unused]] int folder)
{
#ifdef __linux__
    struct statfs system;
    if (::fstatfs(folder, &system) != 0)
        return false;
    switch (system.f_type) {
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        break;
    default:
        return false;
    }
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0)
        return errno == ENOTTY; // no flags, so no case folding either
#ifdef FS_CASEFOLD_FL
    return !(flags & FS_CASEFOLD_FL);
#else
    return true;
#endif
#else
    return false;
#endif
}

} // namespace

FolderLookup::~FolderLookup()
{
    enter({});
}

void FolderLookup::enter(std::string_view folder)
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    m_asked = 0;
    m_asksBeforeListing = 0;
    m_listed = false;
    m_unlistedAreAbsent = false;
    m_listing.clear();
    m_names.clear();
    m_table.clear();
    m_folder = folder;
}

void FolderLookup::prepare()
{
    ++m_asked;
    if (m_asked == 2) {
        m_handle = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Without the right to search it, a folder's names may be read but
        // nothing in it looked up: its listing would answer what the system does not.
        struct stat folder;
        if (m_handle >= 0 && ::fstatat(m_handle, ".", &folder, 0) == 0)
            m_asksBeforeListing = std::max<long long>(AsksBeforeListing, folder.st_size / FolderBytesPerAsk);
    }
    if (m_asked == m_asksBeforeListing) {
        m_listed = ReadNames(m_handle, m_listing, m_names);
        if (m_listed)
            m_table = NameTable(m_names);
        m_unlistedAreAbsent = m_listed && NamesAreExact(m_handle);
    }
}

fs::file_type FolderLookup::listedType(std::string_view name, bool followLinks) const
{
    // The system reads a name up to a NUL; the listing would not find it.
    if (!m_listed || name.find('\0') != std::string_view::npos)
        return fs::file_type::none;
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = SlotOf(name, mask); m_table[slot] != 0; slot = (slot + 1) & mask) {
        const auto &[listed, type] = m_names[m_table[slot] - 1];
        if (listed == name) // a link's own entry says nothing of what it leads to
            return followLinks && type == fs::file_type::symlink ? fs::file_type::none : type;
    }
    return m_unlistedAreAbsent ? fs::file_type::not_found : fs::file_type::none;
}

fs::file_status FolderLookup::lookUp(std::string_view path, bool followLinks)
{
    const std::size_t nameStart = path.rfind('/') + 1; // 0 without a folder
    int at = AT_FDCWD;
    m_name = path;
    // A path without a name ("a/") or too long for one lookup is asked about whole.
    if (nameStart > 0 && nameStart < path.size() && path.size() < PATH_MAX) {
        if (path.substr(0, nameStart) != m_folder)
            enter(path.substr(0, nameStart));
        prepare();
        if (m_handle >= 0) { // otherwise the whole path gives the reason
            at = m_handle;
            m_name = path.substr(nameStart);
            if (const fs::file_type type = listedType(m_name, followLinks); type != fs::file_type::none)
                return fs::file_status(type);
        }
    }
    struct stat facts;
    if (::fstatat(at, m_name.c_str(), &facts, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return fs::file_status(errno == ENOENT || errno == ENOTDIR ? fs::file_type::not_found : fs::file_type::none);
    return fs::file_status(TypeOfMode(facts.st_mode));
}

#else

FolderLookup::~FolderLookup() = default;

fs::file_status FolderLookup::lookUp(std::string_view path, bool followLinks)
{
    const fs::path native(std::u8string(path.begin(), path.end()));
    std::error_code error;
    return fs::file_status((followLinks ? fs::status(native, error) : fs::symlink_status(native, error)).type());
}

#endif

} // namespace sorvane
