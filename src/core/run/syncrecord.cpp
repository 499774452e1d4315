/*
 * Keeps the folder-sync mode's record of what was converted into a destination. The record is a
 * text file of a header followed by lines replayed in order: "+" lines hold an output, its source,
 * the source's size and time in nanoseconds, and an options digest in hex, while "-" lines forget
 * an output. In memory, paths live in one string m_texts, entries in m_stored, and m_slots is an
 * open-addressing hash table of indices into m_stored. record() and forget() append a line and
 * flush it to disk before changing memory, and compact() rewrites the file sorted, with one line
 * per entry. SyncState wraps a record for a run, turning paths relative to the destination and the
 * source root, and tells up-to-date outputs and orphans.
 */
#include "run/syncrecord.h"

#include "converter/commandline.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "tags/tagcarry.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sorvane {

namespace fs = std::filesystem;

namespace {

const QByteArray Header = "sorvane-sync 1\n";

// A path's bytes with tabs, line ends, '%' and bytes outside printable ASCII
// written as %XX: one line holds any name.
QByteArray Escaped(std::string_view bytes)
{
    // Letters, digits and the listed punctuation stay as they are. '%' is left out of the list, so
    // it is always escaped and decoding has only one reading.
    return QByteArrayView(bytes).toByteArray().toPercentEncoding("/ !\"#$&'()*+,-.:;<=>?@[\\]^_`{|}~");
}

// A field's bytes, in `unescaped` where it holds an escape.
std::string_view Unescaped(QByteArrayView field, QByteArray &unescaped)
{
    // With no '%' the view points into the line itself, without a copy. Otherwise it points into
    // `unescaped`, which is why read() keeps a separate buffer for the output field and the source
    // field.
    if (!field.contains('%'))
        return std::string_view(field.data(), std::size_t(field.size()));
    unescaped = QByteArray::fromPercentEncoding(field.toByteArray());
    return std::string_view(unescaped.constData(), std::size_t(unescaped.size()));
}

// The most fields a line has: an output's.
constexpr std::size_t MostFields = 6;

// A line's tab-separated fields, as views into it, and how many it has (one
// more than MostFields where it has more).
std::size_t Fields(QByteArrayView line, std::array<QByteArrayView, MostFields> &fields)
{
    // "+\ta\tb\t1\t2\tff" gives 6 and "-\ta" gives 2. A line with a seventh field gives 7, which
    // matches no line shape, so read() marks it damaged.
    for (std::size_t count = 0; count < MostFields; ++count) {
        const qsizetype tab = line.indexOf('\t');
        fields[count] = tab < 0 ? line : line.first(tab);
        if (tab < 0)
            return count + 1;
        line = line.sliced(tab + 1);
    }
    return MostFields + 1;
}

// The bytes of `path` below `root`, as lexically_relative() gives them, read
// off the bytes where `path` spells `root` first (as paths made from it do);
// made in `other` only where it does not.
std::string_view RelativeView(std::string_view bytes, const fs::path &root, std::string &other)
{
    const std::string &rootBytes = root.native();
    const bool rootEnds = !rootBytes.empty() && rootBytes.back() == fs::path::preferred_separator;
    const std::size_t start = rootBytes.size() + (rootEnds ? 0 : 1);
    // Fast path, for example root "/music" with "/music/a/b.flac": start is 7, byte 6 is '/', and
    // "a/b.flac" is returned as a view. Bytes with "/." or "//" after the root take the slow path,
    // as lexically_relative would change them.
    if (!rootBytes.empty() && bytes.size() > start && bytes.starts_with(rootBytes)
        && bytes[start - 1] == fs::path::preferred_separator && bytes.find("/.", start - 1) == std::string::npos
        && bytes.find("//", start - 1) == std::string::npos)
        return bytes.substr(start);
    // The returned view points into `other`, so the caller must keep `other` alive while the view
    // is used.
    other = PathFromByteView(bytes).lexically_relative(root).native();
    return other;
}

std::string RelativeBytes(std::string_view bytes, const fs::path &root)
{
    std::string other;
    return std::string(RelativeView(bytes, root, other));
}

std::int64_t Nanoseconds(fs::file_time_type time)
{
    // Nanoseconds since the file clock's epoch. SyncState::upToDate compares the stored value with
    // this exact value, not with a rounded time.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

QByteArray EntryLine(std::string_view output, const RecordedEntry &entry)
{
    // Field order: "+", output, source, size, time, digest in hex, matching what read() expects at
    // fields 1 to 5.
    return "+\t" + Escaped(output) + '\t' + Escaped(entry.source) + '\t' + QByteArray::number(quint64(entry.size))
        + '\t' + QByteArray::number(qint64(entry.modified)) + '\t' + entry.optionsDigest.toByteArray().toHex() + '\n';
}

QByteArray ForgetLine(const std::string &output)
{
    return "-\t" + Escaped(output) + '\n';
}

} // namespace

QByteArray OutputOptionsDigest(const OptionSet &options)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Placeholder paths keep the digest dependent on the options alone. "-threads" and the value
    // after it are skipped, so changing the thread count does not mark outputs as changed.
    const QList<QByteArray> arguments = BuildCommandLine(options, "source", "output").argumentBytes();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-threads") {
            ++i;
            continue;
        }
        digest.addData(arguments[i]);
        // The NUL after each argument keeps ["ab","c"] and ["a","bc"] from hashing the same.
        digest.addData(QByteArrayView("\0", 1));
    }
    digest.addData(TagCarryOf(options).picturesAndFields ? QByteArrayView("tags") : QByteArrayView("no tags"));
    return digest.result();
}

std::optional<SyncEntry> SyncEntryOf(const fs::path &source, const fs::path &sourceRoot, const QByteArray &digest)
{
    const std::optional<SizeAndTime> facts = FileSizeAndTime(source);
    // A source that cannot be examined gives no entry, and callers treat that as changed or
    // foreign.
    if (!facts)
        return std::nullopt;
    return SyncEntry{RelativeBytes(PathByteString(source), sourceRoot), facts->size, Nanoseconds(facts->modified), digest};
}

std::optional<SyncRecord> SyncRecord::open(const fs::path &destination)
{
    const fs::path lockFile = destination / LockName;
    // Append mode creates an empty lock file if none is there without truncating an existing one;
    // the lock is taken on that file.
    std::ofstream{lockFile, std::ios::app};
    PathLock lock = TryFileLock(lockFile);
    // Without the lock no record is returned, so only a record from open() can write, as append()
    // checks.
    if (!lock.held())
        return std::nullopt;
    SyncRecord record(destination, std::move(lock));
    record.read();
    return record;
}

SyncRecord SyncRecord::read(const fs::path &destination)
{
    // An empty PathLock makes this record read-only: append() returns false for it.
    SyncRecord record(destination, PathLock());
    record.read();
    return record;
}

SyncRecord::SyncRecord(fs::path destination, PathLock lock)
    : m_file(destination / FileName)
    , m_lock(std::move(lock))
{
    // reserve(0) allocates 16 empty slots, so slotOf() always has somewhere to stop even before
    // anything is stored.
    reserve(0);
}

std::string_view SyncRecord::text(std::size_t start, std::uint32_t length) const
{
    return std::string_view(m_texts).substr(start, length);
}

RecordedEntry SyncRecord::entryOf(const Stored &stored) const
{
    return {text(stored.source, stored.sourceLength), stored.size, stored.modified, m_digests[stored.digest]};
}

// The slot holding `output`, or the free one where it belongs.
std::size_t SyncRecord::slotOf(std::string_view output, std::uint32_t hash) const
{
    // Each slot holds the hash in its high 32 bits and the index + 1 in m_stored in its low bits,
    // and 0 marks a free slot. Probing is linear with a mask, which needs the power-of-two size
    // from reserve(). The loop ends because reserve() keeps the table at most half full.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = m_slots[at];
        if (slot == 0)
            return at;
        const Stored &stored = m_stored[std::uint32_t(slot) - 1];
        if (std::uint32_t(slot >> 32) == hash && text(stored.output, stored.outputLength) == output)
            return at;
    }
}

void SyncRecord::reserve(std::size_t count)
{
    // Example: reserve(9) needs 18 > 16 slots, so the table grows to bit_ceil(18) = 32 and every
    // stored entry is rehashed. Forgotten entries are rehashed too, as they keep their place in
    // m_stored.
    if (!m_slots.empty() && 2 * count <= m_slots.size())
        return;
    m_slots.assign(std::bit_ceil(std::max<std::size_t>(2 * count, 16)), 0);
    for (std::size_t index = 0; index < m_stored.size(); ++index) {
        const std::string_view output = text(m_stored[index].output, m_stored[index].outputLength);
        const std::uint32_t hash = HashOfText(output);
        m_slots[slotOf(output, hash)] = std::uint64_t(hash) << 32 | (index + 1);
    }
}

std::optional<RecordedEntry> SyncRecord::entry(std::string_view output) const
{
    if (m_size == 0)
        return std::nullopt;
    const std::uint64_t slot = m_slots[slotOf(output, HashOfText(output))];
    // remove() only clears `present`, so a slot can point at a forgotten entry. It counts as
    // absent, and the probe chains through it stay intact.
    if (slot == 0 || !m_stored[std::uint32_t(slot) - 1].present)
        return std::nullopt;
    return entryOf(m_stored[std::uint32_t(slot) - 1]);
}

std::uint32_t SyncRecord::digestIndex(QByteArrayView digest)
{
    // The search is linear because there are few distinct digests, one for each set of options
    // used.
    const auto known = std::find(m_digests.begin(), m_digests.end(), digest);
    const std::size_t index = std::size_t(known - m_digests.begin());
    if (known == m_digests.end())
        m_digests.push_back(digest.toByteArray());
    return std::uint32_t(index);
}

void SyncRecord::assign(std::string_view output, std::string_view source, std::uintmax_t size, std::int64_t modified,
                        std::uint32_t digest)
{
    // Offsets fit in size_t, but lengths are stored as uint32.
    if (output.size() >= std::numeric_limits<std::uint32_t>::max()
        || source.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("SyncRecord: a path of 4 GiB or more");
    // The table grows before the slot reference is taken; a rehash afterwards would replace
    // m_slots under that reference.
    reserve(m_stored.size() + 1);
    const std::uint32_t hash = HashOfText(output);
    std::uint64_t &slot = m_slots[slotOf(output, hash)];
    if (slot == 0) {
        // A new output's text is added once. The source text is added on every assign, and the old
        // source text stays in m_texts.
        m_stored.push_back({m_texts.size(), 0, std::uint32_t(output.size()), 0, 0, 0, 0, false});
        m_texts += output;
        slot = std::uint64_t(hash) << 32 | m_stored.size();
    }
    Stored &stored = m_stored[std::uint32_t(slot) - 1];
    // Assigning to an output that was forgotten reuses its Stored and counts it again. Assigning
    // again to a present output leaves m_size unchanged.
    m_size += stored.present ? 0 : 1;
    stored.source = m_texts.size();
    stored.sourceLength = std::uint32_t(source.size());
    m_texts += source;
    stored.size = size;
    stored.modified = modified;
    stored.digest = digest;
    stored.present = true;
}

void SyncRecord::remove(std::string_view output)
{
    if (m_size == 0)
        return;
    const std::uint64_t slot = m_slots[slotOf(output, HashOfText(output))];
    // exchange makes a second "-" line for the same output a no-op instead of counting down twice.
    if (slot != 0 && std::exchange(m_stored[std::uint32_t(slot) - 1].present, false))
        --m_size;
}

SyncRecord::Entries SyncRecord::entries() const
{
    Entries entries;
    for (const Stored &stored : m_stored)
        if (stored.present) {
            const RecordedEntry entry = entryOf(stored);
            entries.emplace(text(stored.output, stored.outputLength),
                            SyncEntry{std::string(entry.source), entry.size, entry.modified,
                                      entry.optionsDigest.toByteArray()});
        }
    return entries;
}

void SyncRecord::forEachOutput(const std::function<void(std::string_view)> &each) const
{
    for (const Stored &stored : m_stored)
        if (stored.present)
            each(text(stored.output, stored.outputLength));
}

// Replays the file's lines in order; a last line without its line end was
// torn by a crash and is passed over. Entries made with the same options
// share one digest.
void SyncRecord::read()
{
    // Opening at the end lets tellg() give the size. A missing file leaves an empty record that is
    // not damaged.
    std::ifstream in(m_file, std::ios::binary | std::ios::ate); // by the path's bytes: any name
    if (!in)
        return;
    QByteArray bytes(qsizetype(in.tellg()), Qt::Uninitialized);
    in.seekg(0);
    in.read(bytes.data(), bytes.size());
    bytes.truncate(qsizetype(in.gcount()));
    if (!bytes.startsWith(Header)) {
        // A non-empty file without the header is damaged and none of it is used; an empty file is
        // not damaged.
        m_damaged = !bytes.isEmpty();
        return;
    }
    // About one output a line, of about that length.
    reserve(std::size_t(bytes.size() / 80));
    m_stored.reserve(std::size_t(bytes.size() / 80));
    m_texts.reserve(std::size_t(bytes.size()));
    std::optional<QByteArray> lastHex; // none before the first entry, whose digest may be empty
    std::uint32_t lastDigest = 0;
    QByteArray unescapedOutput;
    QByteArray unescapedSource;
    qsizetype start = Header.size();
    for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1) {
        ++m_lines;
        std::array<QByteArrayView, MostFields> fields;
        const std::size_t count = Fields(QByteArrayView(bytes).sliced(start, end - start), fields);
        bool sizeRead = false;
        bool timeRead = false;
        if (count == 6 && fields[0] == "+") {
            // Consecutive lines with the same hex reuse the digest index without decoding it
            // again. lastHex starts empty so that even an empty first digest field is decoded.
            if (!lastHex || fields[5] != *lastHex) {
                lastHex = fields[5].toByteArray();
                lastDigest = digestIndex(QByteArray::fromHex(*lastHex));
            }
            const std::uintmax_t size = fields[3].toULongLong(&sizeRead);
            const std::int64_t modified = fields[4].toLongLong(&timeRead);
            // Both numbers must parse; otherwise the line falls through to being counted as
            // damaged.
            if (sizeRead && timeRead) {
                assign(Unescaped(fields[1], unescapedOutput), Unescaped(fields[2], unescapedSource), size, modified,
                       lastDigest);
                continue;
            }
        } else if (count == 2 && fields[0] == "-") {
            remove(Unescaped(fields[1], unescapedOutput));
            continue;
        }
        // A damaged line is skipped while reading goes on, and tidy() will rewrite the file
        // without it.
        m_damaged = true;
    }
    m_tornTail = start < bytes.size(); // what follows the last line end
}

// Only a record held for a run is written. A torn last line is dropped
// first, so that the new line stands on its own.
bool SyncRecord::append(const QByteArray &line)
{
    if (!m_lock.held())
        return false;
    // compact() writes only whole entries, so the new line cannot join onto torn bytes.
    if (m_tornTail && !compact())
        return false;
    // A file that does not exist yet gets the header before its first line.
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
    // The line reaches the disk before true is returned, so memory never holds an entry the file
    // might lose.
    FlushToDisk(m_file, error);
    return !error;
}

bool SyncRecord::record(const std::string &output, const SyncEntry &entry)
{
    return record({{output, entry}});
}

bool SyncRecord::record(const std::vector<std::pair<std::string, SyncEntry>> &outputs)
{
    // All lines go in one append. Memory changes only after that succeeds.
    QByteArray lines;
    for (const auto &[output, entry] : outputs)
        lines += EntryLine(output, {entry.source, entry.size, entry.modified, entry.optionsDigest});
    if (!append(lines))
        return false;
    // m_lines counts the lines in the file, superseded and forgotten ones included. tidy()
    // compares it with m_size.
    m_lines += outputs.size();
    for (const auto &[output, entry] : outputs)
        assign(output, entry.source, entry.size, entry.modified, digestIndex(entry.optionsDigest));
    return true;
}

bool SyncRecord::forget(const std::string &output)
{
    if (!append(ForgetLine(output)))
        return false;
    ++m_lines;
    remove(output);
    return true;
}

// Written beside the record and renamed over it once it is on the disk whole,
// by the paths' bytes (a destination's name need not be UTF-8).
bool SyncRecord::compact()
{
    std::vector<const Stored *> lines; // in byte order, the same file for the same outputs
    lines.reserve(m_size);
    for (const Stored &stored : m_stored)
        if (stored.present)
            lines.push_back(&stored);
    std::sort(lines.begin(), lines.end(), [this](const Stored *a, const Stored *b) {
        return text(a->output, a->outputLength) < text(b->output, b->outputLength);
    });
    QByteArray bytes = Header;
    for (const Stored *line : lines)
        bytes += EntryLine(text(line->output, line->outputLength), entryOf(*line));
    fs::path fresh = m_file;
    // The new file sits beside the record with ".new" added to its name.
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
        // On failure the partial new file is removed and the old record stays as it was.
        fs::remove(fresh, error);
        return false;
    }
    m_damaged = false;
    m_tornTail = false;
    // The file now holds exactly one line per present entry.
    m_lines = m_size;
    return true;
}

bool SyncRecord::tidy()
{
    // Example: a file with 10 lines for 8 present outputs is compacted, while one with 8 lines, no
    // damage and no torn tail is left alone.
    return m_lines == m_size && !m_damaged && !m_tornTail ? true : compact();
}

SyncVerdict SyncVerdictOf(const SyncRecord &record, const std::string &output, const SyncEntry &now, bool outputExists)
{
    const std::optional<RecordedEntry> recorded = record.entry(output);
    // With no entry, an existing output is not the record's (Foreign) and a missing one is New.
    // With an entry, it is UpToDate only when the output exists and the entry matches `now`.
    if (!recorded)
        return outputExists ? SyncVerdict::Foreign : SyncVerdict::New;
    return outputExists && *recorded == now ? SyncVerdict::UpToDate : SyncVerdict::Changed;
}

std::vector<std::string> SyncOrphans(const SyncRecord &record, const SyncOutputs &given)
{
    std::vector<std::string> orphans;
    record.forEachOutput([&](std::string_view output) {
        if (!given.contains(output))
            orphans.emplace_back(output);
    });
    // Sorting gives the orphans the same order whatever order the entries were stored in.
    std::sort(orphans.begin(), orphans.end());
    return orphans;
}

// The given set is sized for as many outputs as the record holds.
SyncState::SyncState(SyncRecord record, const OptionSet &options, fs::path sourceRoot)
    : m_record(std::move(record))
    , m_destination(options.C1_03)
    , m_sourceRoot(std::move(sourceRoot))
    , m_digest(OutputOptionsDigest(options))
    , m_given(m_record.size()) // as many as last time, for a library that did not change
{
}

void SyncState::give(const fs::path &output, bool upToDate)
{
    std::string other;
    // insert is true only the first time, so m_givenRecorded counts distinct outputs given as up
    // to date. Up to date requires a recorded entry, so when that count equals the record's size,
    // every recorded output was given and orphans() can skip its scan.
    if (m_given.insert(RelativeView(output.native(), m_destination, other)) && upToDate)
        ++m_givenRecorded;
}

void SyncState::expect(const fs::path &output) const
{
    std::string other;
    // Fetches the key's place in the given set ahead of the give() that will insert it.
    m_given.prefetch(RelativeView(output.native(), m_destination, other));
}

bool SyncState::isGiven(const fs::path &output) const
{
    std::string other;
    return m_given.contains(RelativeView(output.native(), m_destination, other));
}

std::string SyncState::relative(std::string_view output) const
{
    return RelativeBytes(output, m_destination);
}

std::optional<RecordedEntry> SyncState::recorded(std::string_view output) const
{
    std::string other;
    return m_record.entry(RelativeView(output, m_destination, other));
}

bool SyncState::upToDate(const fs::path &source, const SizeAndTime &now, const RecordedEntry &recorded) const
{
    std::string other;
    return recorded.size == now.size && recorded.modified == Nanoseconds(now.modified)
        && recorded.optionsDigest == m_digest && recorded.source == RelativeView(PathByteString(source), m_sourceRoot, other);
}

std::pair<SyncVerdict, std::optional<SyncEntry>> SyncState::check(const fs::path &source, const fs::path &output) const
{
    std::error_code error;
    // symlink_status counts a dangling link as existing. An error counts as not existing.
    const bool exists = fs::exists(fs::symlink_status(output, error));
    std::optional<SyncEntry> now = SyncEntryOf(source, m_sourceRoot, m_digest);
    // When the source cannot be examined, an existing output that wrote() denies is Foreign and
    // anything else is Changed, with no entry to record.
    if (!now)
        return {exists && !wrote(PathByteString(output)) ? SyncVerdict::Foreign : SyncVerdict::Changed, now};
    return {SyncVerdictOf(m_record, relative(PathByteString(output)), *now, exists), now};
}

bool SyncState::converted(const fs::path &output, const SyncEntry &entry)
{
    return m_record.record(relative(PathByteString(output)), entry);
}

std::vector<fs::path> SyncState::orphans() const
{
    std::vector<fs::path> files;
    if (m_givenRecorded == m_record.size())
        return files;
    for (const std::string &output : SyncOrphans(m_record, m_given))
        files.push_back(m_destination / output);
    return files;
}

std::vector<fs::path> PruneSyncOrphans(const fs::path &destination, const std::vector<fs::path> &orphans)
{
    std::vector<fs::path> removed;
    // Pruning needs the record's lock; without it nothing is removed.
    std::optional<SyncRecord> record = SyncRecord::open(destination);
    if (!record)
        return removed;
    for (const fs::path &orphan : orphans) {
        const std::string output = orphan.lexically_relative(destination).native();
        std::error_code error;
        // An orphan is skipped unless the record still holds it and it is a regular file itself,
        // not through a link.
        if (!record->entry(output) || !fs::is_regular_file(fs::symlink_status(orphan, error)))
            continue;
        if (!fs::remove(orphan, error) || !record->forget(output))
            continue;
        removed.push_back(orphan);
        // Emptied folders are removed from the orphan's folder upward, stopping at the first one
        // that is not empty and never removing the destination itself.
        for (fs::path folder = orphan.parent_path(); folder.lexically_relative(destination) != "."
             && !folder.lexically_relative(destination).empty() && fs::is_empty(folder, error);
             folder = folder.parent_path())
            fs::remove(folder, error);
    }
    // The forget lines just appended are folded into a fresh, sorted file.
    record->compact();
    return removed;
}

} // namespace sorvane
