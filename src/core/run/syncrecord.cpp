#include "run/syncrecord.h"

#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "tags/tagcarry.h"

#include <QCryptographicHash>
#include <QList>

#include <chrono>
#include <fstream>
#include <iterator>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

const QByteArray Header = "sorvane-sync 1\n";

// A path's bytes with tabs, line ends, '%' and bytes outside printable ASCII
// written as %XX: one line holds any name.
QByteArray Escaped(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toPercentEncoding("/ !\"#$&'()*+,-.:;<=>?@[\\]^_`{|}~");
}

std::string Unescaped(const QByteArray &field)
{
    return QByteArray::fromPercentEncoding(field).toStdString();
}

QByteArray EntryLine(const std::string &output, const SyncEntry &entry)
{
    return "+\t" + Escaped(output) + '\t' + Escaped(entry.source) + '\t' + QByteArray::number(quint64(entry.size))
        + '\t' + QByteArray::number(qint64(entry.modified)) + '\t' + entry.optionsDigest.toHex() + '\n';
}

QByteArray ForgetLine(const std::string &output)
{
    return "-\t" + Escaped(output) + '\n';
}

} // namespace

QByteArray OutputOptionsDigest(const OptionSet &options)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QList<QByteArray> arguments = BuildCommandLine(options, "source", "output").argumentBytes();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-threads") {
            ++i;
            continue;
        }
        digest.addData(arguments[i]);
        digest.addData(QByteArrayView("\0", 1));
    }
    digest.addData(TagCarryOf(options).picturesAndFields ? QByteArrayView("tags") : QByteArrayView("no tags"));
    return digest.result();
}

std::optional<SyncEntry> SyncEntryOf(const fs::path &source, const fs::path &sourceRoot, const QByteArray &digest)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(source, error);
    if (error)
        return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(source, error);
    if (error)
        return std::nullopt;
    return SyncEntry{source.lexically_relative(sourceRoot).native(), size,
                     std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count(), digest};
}

std::optional<SyncRecord> SyncRecord::open(const fs::path &destination)
{
    const fs::path lockFile = destination / LockName;
    std::ofstream{lockFile, std::ios::app};
    PathLock lock = TryFileLock(lockFile);
    if (!lock.held())
        return std::nullopt;
    SyncRecord record(destination, std::move(lock));
    record.read();
    return record;
}

SyncRecord SyncRecord::read(const fs::path &destination)
{
    SyncRecord record(destination, PathLock());
    record.read();
    return record;
}

SyncRecord::SyncRecord(fs::path destination, PathLock lock)
    : m_file(destination / FileName)
    , m_lock(std::move(lock))
{
}

const SyncEntry *SyncRecord::entry(const std::string &output) const
{
    const auto found = m_entries.find(output);
    return found == m_entries.end() ? nullptr : &found->second;
}

// Replays the file's lines in order; a last line without its line end was
// torn by a crash and is passed over.
void SyncRecord::read()
{
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return;
    const QByteArray bytes = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    if (!bytes.startsWith(Header)) {
        m_damaged = !bytes.isEmpty();
        return;
    }
    QList<QByteArray> lines = bytes.mid(Header.size()).split('\n');
    m_tornTail = !lines.takeLast().isEmpty(); // what follows the last line end
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        bool sizeRead = false;
        bool timeRead = false;
        if (fields.size() == 6 && fields[0] == "+") {
            const SyncEntry entry{Unescaped(fields[2]), fields[3].toULongLong(&sizeRead), fields[4].toLongLong(&timeRead),
                                  QByteArray::fromHex(fields[5])};
            if (sizeRead && timeRead) {
                m_entries[Unescaped(fields[1])] = entry;
                continue;
            }
        } else if (fields.size() == 2 && fields[0] == "-") {
            m_entries.erase(Unescaped(fields[1]));
            continue;
        }
        m_damaged = true;
    }
}

// Only a record held for a run is written. A torn last line is dropped
// first, so that the new line stands on its own.
bool SyncRecord::append(const QByteArray &line)
{
    if (!m_lock.held())
        return false;
    if (m_tornTail && !compact())
        return false;
    const bool fresh = !fs::exists(m_file);
    {
        std::ofstream out(m_file, std::ios::binary | std::ios::app);
        if (fresh)
            out.write(Header.constData(), Header.size());
        out.write(line.constData(), line.size());
        if (!out.flush())
            return false;
    }
    std::error_code error;
    FlushToDisk(m_file, error);
    return !error;
}

bool SyncRecord::record(const std::string &output, const SyncEntry &entry)
{
    return record({{output, entry}});
}

bool SyncRecord::record(const std::vector<std::pair<std::string, SyncEntry>> &outputs)
{
    QByteArray lines;
    for (const auto &[output, entry] : outputs)
        lines += EntryLine(output, entry);
    if (!append(lines))
        return false;
    for (const auto &[output, entry] : outputs)
        m_entries[output] = entry;
    return true;
}

bool SyncRecord::forget(const std::string &output)
{
    if (!append(ForgetLine(output)))
        return false;
    m_entries.erase(output);
    return true;
}

// Written beside the record and renamed over it once it is on the disk whole,
// by the paths' bytes (a destination's name need not be UTF-8).
bool SyncRecord::compact()
{
    QByteArray bytes = Header;
    for (const auto &[output, entry] : m_entries)
        bytes += EntryLine(output, entry);
    fs::path fresh = m_file;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(bytes.constData(), bytes.size());
        if (!out.flush())
            return false;
    }
    std::error_code error;
    FlushToDisk(fresh, error);
    if (!error)
        fs::rename(fresh, m_file, error);
    if (error) {
        fs::remove(fresh, error);
        return false;
    }
    m_damaged = false;
    m_tornTail = false;
    return true;
}

SyncVerdict SyncVerdictOf(const SyncRecord &record, const std::string &output, const SyncEntry &now, bool outputExists)
{
    const SyncEntry *recorded = record.entry(output);
    if (!recorded)
        return outputExists ? SyncVerdict::Foreign : SyncVerdict::New;
    return outputExists && *recorded == now ? SyncVerdict::UpToDate : SyncVerdict::Changed;
}

std::vector<std::string> SyncOrphans(const SyncRecord &record, const std::set<std::string> &given)
{
    std::vector<std::string> orphans;
    for (const auto &[output, entry] : record.entries()) {
        if (!given.contains(output))
            orphans.push_back(output);
    }
    return orphans;
}

SyncState::SyncState(SyncRecord record, const OptionSet &options, fs::path sourceRoot)
    : m_record(std::move(record))
    , m_destination(options.C1_03)
    , m_sourceRoot(std::move(sourceRoot))
    , m_digest(OutputOptionsDigest(options))
{
}

std::string SyncState::relative(const fs::path &output) const
{
    return output.lexically_relative(m_destination).native();
}

bool SyncState::wrote(const fs::path &output) const
{
    return m_record.entry(relative(output)) != nullptr;
}

std::pair<SyncVerdict, std::optional<SyncEntry>> SyncState::check(const fs::path &source, const fs::path &output) const
{
    std::optional<SyncEntry> now = SyncEntryOf(source, m_sourceRoot, m_digest);
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(output, error));
    if (!now)
        return {exists && !wrote(output) ? SyncVerdict::Foreign : SyncVerdict::Changed, now};
    return {SyncVerdictOf(m_record, relative(output), *now, exists), now};
}

bool SyncState::converted(const fs::path &output, const SyncEntry &entry)
{
    return m_record.record(relative(output), entry);
}

std::vector<fs::path> SyncState::orphans() const
{
    std::vector<fs::path> files;
    for (const std::string &output : SyncOrphans(m_record, m_given))
        files.push_back(m_destination / output);
    return files;
}

std::vector<fs::path> PruneSyncOrphans(const fs::path &destination, const std::vector<fs::path> &orphans)
{
    std::vector<fs::path> removed;
    std::optional<SyncRecord> record = SyncRecord::open(destination);
    if (!record)
        return removed;
    for (const fs::path &orphan : orphans) {
        const std::string output = orphan.lexically_relative(destination).native();
        std::error_code error;
        if (!record->entry(output) || !fs::is_regular_file(fs::symlink_status(orphan, error)))
            continue;
        if (!fs::remove(orphan, error) || !record->forget(output))
            continue;
        removed.push_back(orphan);
        for (fs::path folder = orphan.parent_path(); folder.lexically_relative(destination) != "."
             && !folder.lexically_relative(destination).empty() && fs::is_empty(folder, error);
             folder = folder.parent_path())
            fs::remove(folder, error);
    }
    record->compact();
    return removed;
}

} // namespace sorvane
