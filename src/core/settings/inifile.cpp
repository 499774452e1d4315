/*
 * Keeps an INI-style settings file as its raw lines, each with its own line break, so text() gives
 * back the loaded bytes unchanged except for lines setValue() edited or inserted. Sections and
 * keys are found by scanning lines, with names compared case-insensitively; only the first
 * matching section and the first matching key count. save() writes through ReplaceFileAtomically,
 * so a failed save leaves the old file. UnwrapProfileValue and ParseProfileInteger read values the
 * way the profile expects: one pair of quotes stripped, integers in decimal or hex within int
 * range.
 */
#include "settings/inifile.h"

#include "settings/atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sorvane {
namespace {

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

QByteArray LineContent(const QByteArray &line)
{
    QByteArray content = line;
    // LF is chopped before CR, so "a\r\n", "a\n" and "a\r" all give "a".
    if (content.endsWith('\n'))
        content.chop(1);
    if (content.endsWith('\r'))
        content.chop(1);
    return content;
}

bool EndsWithLineBreak(const QByteArray &line)
{
    return line.endsWith('\n') || line.endsWith('\r');
}

bool IsBlank(const QByteArray &line)
{
    return LineContent(line).trimmed().isEmpty();
}

// The name of a "[name]" header line.
std::optional<QString> SectionName(const QByteArray &line)
{
    const QByteArray content = LineContent(line).trimmed();
    // Text after the last ']' is ignored: "[ab] x" names "ab"; "[" alone is no header.
    const qsizetype close = content.lastIndexOf(']');
    if (!content.startsWith('[') || close < 0)
        return std::nullopt;
    return QString::fromUtf8(content.mid(1, close - 1)).trimmed();
}

// The name of a "name=value" line.
std::optional<QString> KeyName(const QByteArray &line)
{
    const QByteArray content = LineContent(line);
    // The first '=' splits the line, so a value may itself hold '='.
    const qsizetype equals = content.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return QString::fromUtf8(content.left(equals)).trimmed();
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value text to store so that reading it back gives `value` again: a
// line break would end the line, so the value ends there; blanks or quotes
// at its ends are kept by one pair of quotes around it.
QByteArray StoredValue(QByteArray value)
{
    const auto lineBreak = std::find_if(value.cbegin(), value.cend(), [](char c) { return c == '\r' || c == '\n'; });
    value.truncate(lineBreak - value.cbegin());
    // A value that unwrapping would change gets quotes: " a" trims to "a", so it is stored as "\"
    // a\""; "\"x\"" becomes "\"\"x\"\"", which unwraps back to "\"x\"".
    if (UnwrapProfileValue(value) != value)
        return '"' + value + '"';
    return value;
}

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlankByte(char c)
{
    // Tab, LF, VT, FF and CR lie in '\t'..'\r'.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// CR LF, a lone LF and a lone CR each end a line.
IniFile::IniFile(const QByteArray &text)
{
    // The mark is remembered and left out of the lines so that text() puts it back in front.
    m_byteOrderMark = text.startsWith(Utf8ByteOrderMark);
    qsizetype start = m_byteOrderMark ? Utf8ByteOrderMark.size() : 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        // A CR directly followed by LF makes one break, so the loop takes both bytes.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        else if (text[i] != '\r' && text[i] != '\n')
            continue;
        m_lines.append(text.mid(start, i + 1 - start));
        start = i + 1;
    }
    // A last line without a break is kept as it is; insertLine() adds one before anything follows
    // it.
    if (start < text.size())
        m_lines.append(text.mid(start));
}

std::optional<IniFile> IniFile::load(const QString &path)
{
    const QFileInfo info(path);
    // A missing file reads as an empty one; only one that exists but cannot be read fails.
    if (!info.exists())
        return IniFile();
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) // a device or a pipe reads as a file: /dev/null, <(...)
        return std::nullopt;
    return IniFile(file.readAll());
}

std::optional<QByteArray> IniFile::value(const QString &section, const QString &key) const
{
    const std::optional<Section> found = findSection(section);
    if (!found)
        return std::nullopt;
    const int line = findKey(*found, key);
    if (line < 0)
        return std::nullopt;
    const QByteArray content = LineContent(m_lines[line]);
    // With "k = v" the value is " v", which UnwrapProfileValue trims.
    return UnwrapProfileValue(content.mid(content.indexOf('=') + 1));
}

void IniFile::setValue(const QString &section, const QString &key, const QByteArray &value)
{
    const QByteArray stored = StoredValue(value);
    const std::optional<Section> found = findSection(section);
    if (!found) {
        // A missing section goes at the end of the file, its key right after it.
        insertLine(int(m_lines.size()), '[' + section.toUtf8() + ']');
        insertLine(int(m_lines.size()), key.toUtf8() + '=' + stored);
        return;
    }
    const int line = findKey(*found, key);
    if (line < 0) {
        // found->end follows the section's last non-blank line, so blank lines before the next
        // header stay where they are.
        insertLine(found->end, key.toUtf8() + '=' + stored);
        return;
    }
    // Only the value changes: the name keeps its spelling and the line its break.
    QByteArray &text = m_lines[line];
    const QByteArray oldContent = LineContent(text);
    const QByteArray lineEnd = text.mid(oldContent.size());
    text = oldContent.left(oldContent.indexOf('=') + 1) + stored + lineEnd;
}

QByteArray IniFile::text() const
{
    return (m_byteOrderMark ? Utf8ByteOrderMark : QByteArray()) + m_lines.join();
}

bool IniFile::save(const QString &path) const
{
    return ReplaceFileAtomically(path, text());
}

std::optional<IniFile::Section> IniFile::findSection(const QString &section) const
{
    for (int header = 0; header < m_lines.size(); ++header) {
        const std::optional<QString> name = SectionName(m_lines[header]);
        if (!name || !SameName(*name, section))
            continue;
        Section found{header, header + 1};
        // end ends at header + 1 for a section with only blank lines, and never passes the next
        // header.
        for (int line = header + 1; line < m_lines.size() && !SectionName(m_lines[line]); ++line) {
            if (!IsBlank(m_lines[line]))
                found.end = line + 1;
        }
        return found;
    }
    return std::nullopt;
}

int IniFile::findKey(const Section &section, const QString &key) const
{
    for (int line = section.header + 1; line < section.end; ++line) {
        const std::optional<QString> name = KeyName(m_lines[line]);
        if (name && SameName(*name, key))
            return line;
    }
    return -1;
}

void IniFile::insertLine(int at, const QByteArray &content)
{
    const QByteArray lineEnd = lineBreak();
    // Without this the new line would join a last line that has no break.
    if (at > 0 && !EndsWithLineBreak(m_lines[at - 1]))
        m_lines[at - 1] += lineEnd;
    m_lines.insert(at, content + lineEnd);
}

// New lines follow the file's own line breaks: those of its first line, LF in a new file.
QByteArray IniFile::lineBreak() const
{
    if (m_lines.isEmpty() || !EndsWithLineBreak(m_lines.first()))
        return QByteArrayLiteral("\n");
    // A first line "[a]\r\n" makes every new line end in CR LF.
    return m_lines.first().mid(LineContent(m_lines.first()).size());
}

QByteArray UnwrapProfileValue(QByteArrayView raw)
{
    QByteArrayView value = raw.trimmed();
    // Only matching quotes at both ends are removed, and one pair only: "'a\"" stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toByteArray();
}

std::optional<int> ParseProfileInteger(QByteArrayView text)
{
    qsizetype at = 0;
    while (at < text.size() && IsBlankByte(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int base = 10;
    // After the sign, "0x", "0X", "$", "x" or "X" selects base 16; a sign after the prefix is not
    // a digit and fails.
    if (text.sliced(at).startsWith("0x") || text.sliced(at).startsWith("0X")) {
        base = 16;
        at += 2;
    } else if (at < text.size() && (text[at] == '$' || text[at] == 'x' || text[at] == 'X')) {
        base = 16;
        at += 1;
    }
    // A bare sign or prefix, or empty text, is no number.
    if (at == text.size())
        return std::nullopt;
    constexpr qint64 limit = qint64(1) << 31; // the magnitude of the lowest int
    qint64 magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at], base);
        // Trailing blanks or any other byte fail the whole parse.
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checked after each digit, the magnitude stays below 2^31 * 16 + 16 and cannot overflow.
        if (magnitude > limit)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // 2^31 is allowed only negated: "-2147483648" gives INT_MIN, "2147483648" fails.
    if (value >= limit)
        return std::nullopt;
    return int(value);
}

} // namespace sorvane
