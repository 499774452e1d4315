/*
 * Keeps the preset file in memory and applies or saves presets through the option lists.
 * PresetFile reads the file once and keeps each line's raw bytes next to its decoded text. append
 * rewrites the whole file with one more line. ApplyPreset reads the chosen C2_00 row column by
 * column and picks the matching row in each audio list. SavePreset composes a line from the chosen
 * rows and appends it to the file, then to C2_00.
 */
#include "options/presets.h"

#include "failure.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "settings/atomicfile.h"

#include <QCoreApplication>
#include <QFile>

#include <array>

namespace sorvane {

namespace PresetText {
QString SaveAnnouncement()
{
    return QCoreApplication::translate("Messages", "現設定をオリジナル設定として保存します。");
}
QString NameDialogCaption()
{
    return QCoreApplication::translate("Messages", "おまかせ名の入力");
}
QString NameDialogPrompt()
{
    return QCoreApplication::translate("Messages", "オリジナル設定名(&O):");
}
QString EmptyName()
{
    return QCoreApplication::translate("Messages", "オリジナル設定名を入力してください。");
}
QString Saved()
{
    return QCoreApplication::translate("Messages", "オリジナル設定を保存しました。\n"
                                                   "保存した設定を削除・修正する場合は 同梱の profile.txt(CSV仕様)を\n"
                                                   "テキストエディター等で直接編集してください。");
}
} // namespace PresetText

namespace {

const QByteArray LineBreak = QByteArrayLiteral("\r\n");

QString CannotOpenMessage(const std::filesystem::path &path)
{
    return QCoreApplication::translate("Messages", "ファイル %1 は開けません").arg(DisplayPath(path));
}

QString CannotCreateMessage(const std::filesystem::path &path)
{
    return QCoreApplication::translate("Messages", "ファイル %1 を作成できません").arg(DisplayPath(path));
}

QString MissingCharacterMessage(const QString &character, const std::filesystem::path &path)
{
    // The code point is shown as at least four upper-case hex digits: "A" gives 41, which becomes
    // 0041.
    const QString codePoint = QString::number(character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0');
    return QCoreApplication::translate("Messages", "おまかせ名の文字「%1」(U+%2) は ファイル %3 の文字コードで保存できません")
        .arg(character, codePoint, DisplayPath(path));
}

// Splits at CR LF, lone CR and lone LF (bytes that are never part of a
// character in the file's encodings); one empty piece after a final break is
// no line.
QList<QByteArray> SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // "a\r\nb\n" gives a and b. "a\n\nb" gives a, an empty line and b. CR LF counts as one break.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

bool EndsWithLineBreak(const QByteArray &text)
{
    // An empty file counts as ending with a break, so the first line appended is written with CR
    // LF after it.
    return text.isEmpty() || text.endsWith('\r') || text.endsWith('\n');
}

// One pass of applying a preset: an audio list and the preset column that keys it.
// The list shows `shownColumn` while its pass runs (the codec, for C3_01).
struct PresetPass
{
    OptionList OptionSet::*list;
    quint8 keyColumn;
    quint8 shownColumn;
};

// Preset columns are name, format, channels, codec, sample rate and bit rate, in
// ComposePresetLine's order. The format list is keyed by the codec column, not the format column.
constexpr std::array<PresetPass, 4> PresetPasses{{
    {&OptionSet::C3_04, 2, 0},
    {&OptionSet::C3_01, 3, 1},
    {&OptionSet::C3_03, 4, 0},
    {&OptionSet::C3_02, 5, 0},
}};

// The first row with a column that is the key, else the first row whose
// whole text holds it. The first kind lets a saved key come back to its own
// row when an earlier row holds it inside a longer text ("AAC" in "LIBFAAC").
int MatchingRow(const OptionList &list, const QString &key)
{
    if (key.isEmpty())
        return -1;
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.rowColumns(row).contains(key))
            return row;
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.rowText(row).contains(key))
            return row;
    return -1;
}

void SetRow(OptionList &list, int row, const ChangeHandler &changeHandler)
{
    // setItemIndex raises no changed(), so the handler stands in for it and runs once for each row
    // set.
    list.setItemIndex(row);
    if (changeHandler)
        changeHandler(list);
}

} // namespace

PresetFile::PresetFile(std::filesystem::path path) : m_path(std::move(path))
{
    QFile file(QtPath(m_path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(CannotOpenMessage(m_path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(CannotOpenMessage(m_path));
    m_encoding = DetectEncoding(bytes);
    // Strips as many leading bytes as the detected encoding's byte order mark holds. This keeps
    // the mark out of the first line and out of the break check.
    bytes.remove(0, ByteOrderMark(m_encoding).size());
    // The raw line bytes are kept so that append writes existing lines back as they were read;
    // only their breaks become CR LF.
    m_lineBytes = SplitLines(bytes);
    for (const QByteArray &line : m_lineBytes)
        m_lines.append(DecodeText(line, m_encoding));
    m_endsWithLineBreak = EndsWithLineBreak(bytes);
}

void PresetFile::fillPresetList(OptionList &presetList) const
{
    for (const QString &line : m_lines)
        presetList.appendRow(line);
}

void PresetFile::append(const QString &line)
{
    const std::optional<QByteArray> encoded = EncodeText(line, m_encoding);
    if (!encoded)
        throw Failure(MissingCharacterMessage(FirstCharacterMissingFrom(line, m_encoding), m_path));
    const QList<QByteArray> lines = m_lineBytes + QList<QByteArray>{*encoded};
    QByteArray bytes = ByteOrderMark(m_encoding) + lines.join(LineBreak);
    if (m_endsWithLineBreak)
        bytes += LineBreak;
    if (!ReplaceFileAtomically(QtPath(m_path), bytes))
        throw Failure(CannotCreateMessage(m_path));
    // The stored lines change only after the file has been replaced. A failed write therefore
    // leaves the object matching the file as last read or written.
    m_lineBytes = lines;
    m_lines.append(line);
}

void ApplyPreset(OptionSet &options, const ChangeHandler &changeHandler)
{
    for (const PresetPass &pass : PresetPasses) {
        OptionList &list = options.*pass.list;
        options.C2_00.setTargetColumn(pass.keyColumn);
        const QString key = options.C2_00.getSelectedText();
        list.setTargetColumn(pass.shownColumn);
        // Row 0 is set first, so a key that matches no row leaves the list on its
        // keep-the-source's row. The same holds when no preset is chosen, which gives an empty
        // key. The handler may run twice for one list.
        SetRow(list, 0, changeHandler);
        const int match = MatchingRow(list, key);
        if (match >= 0)
            SetRow(list, match, changeHandler);
        list.setTargetColumn(0);
    }
    options.C2_00.setTargetColumn(0);
}

QString CleanPresetName(const QString &typedName)
{
    QString name = typedName;
    // Each comma, space, control character and double quote becomes a full-width look-alike, so
    // the name stays one column when the line is split. Since no character is removed, only an
    // empty typed name is refused.
    for (QChar &c : name) {
        if (c == u',')
            c = u'，';
        else if (c == u' ' || c.category() == QChar::Other_Control)
            c = u'　';
        else if (c == u'"')
            c = u'＂';
    }
    return name;
}

QString ComposePresetLine(const QString &cleanedName, const OptionSet &options)
{
    // For example, MP3 with codec LIBMP3LAME, 2 channels, 44100Hz and 128kbps gives
    // "name,MP3,2,LIBMP3LAME,44100Hz,128kbps". A list with no chosen row gives an empty column.
    return QStringList{
        cleanedName,
        options.C3_01.selectedColumn(0),
        options.C3_04.selectedColumn(0),
        options.C3_01.selectedColumn(1),
        options.C3_03.selectedColumn(0),
        options.C3_02.selectedColumn(0),
    }.join(u',');
}

bool SavePreset(PresetFile &file, OptionSet &options, const QString &typedName)
{
    const QString name = CleanPresetName(typedName);
    if (name.isEmpty())
        return false;
    file.append(ComposePresetLine(name, options));
    options.C2_00.setItemIndex(options.C2_00.appendRow(file.lines().constLast()));
    return true;
}

int FindPresetRow(const OptionList &presetList, const QString &name)
{
    // Row 0, the fixed header row, is skipped. When names are duplicated, the earliest row wins.
    for (int row = 1; row < presetList.rowCount(); ++row)
        if (presetList.columnText(row, 0) == name)
            return row;
    return -1;
}

bool ChoosePreset(OptionSet &options, const QString &name, const ChangeHandler &changeHandler)
{
    const int row = FindPresetRow(options.C2_00, name);
    if (row < 0)
        return false;
    options.C2_00.setItemIndex(row);
    ApplyPreset(options, changeHandler);
    return true;
}

} // namespace sorvane
