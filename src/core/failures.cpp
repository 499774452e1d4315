/*
 * Keeps one table entry per FailureKind, indexed by the enum value, holding a stable code and a
 * translatable sentence. FailureText and FailureCode read the entry of a kind. FailureKindOfCode
 * goes the other way, from a code back to its kind. ReasonOf joins a kind's sentence with details
 * into a FailureReason. The static_assert ties the table length to the enum, so every kind up to
 * Stopped must have its row in order.
 */
#include "failures.h"

#include <QCoreApplication>

namespace sorvane {

namespace {

// The stable code identifies a kind as text, and FailureKindOfCode maps it back. An empty text
// means the kind has no sentence of its own.
struct KindEntry
{
    const char *code;
    const char *text; // UTF-8, translated in the context "Failures"
};

// In the order of FailureKind.
constexpr KindEntry Kinds[] = {
    {"", ""},
    {"source_missing", QT_TRANSLATE_NOOP("Failures", "変換元のファイルが見つかりません")},
    {"output_is_source", QT_TRANSLATE_NOOP("Failures", "出力先が変換元のファイルそのものになるため、変換しませんでした")},
    {"name_taken", QT_TRANSLATE_NOOP("Failures", "出力先の名前が既に使われています")},
    {"output_write_protected", QT_TRANSLATE_NOOP("Failures", "上書きする出力先のファイルが書き込み禁止になっています")},
    {"output_is_folder", QT_TRANSLATE_NOOP("Failures", "出力先の名前のフォルダがあるため保存できません")},
    {"output_folder_blocked", QT_TRANSLATE_NOOP("Failures", "出力先のフォルダの途中にフォルダでないものがあるため保存できません")},
    {"name_too_long", QT_TRANSLATE_NOOP("Failures", "出力先の名前が長すぎます")},
    {"output_folder_not_made", QT_TRANSLATE_NOOP("Failures", "出力先のフォルダを作れませんでした")},
    {"output_of_earlier_source", QT_TRANSLATE_NOOP("Failures", "同じ出力先に変換する変換元が先にあるため、変換しませんでした")},
    {"sync_record_busy", QT_TRANSLATE_NOOP("Failures", "同じ保存先フォルダへの別の変換が進行中のため、変換しませんでした")},
    {"converter_not_started", QT_TRANSLATE_NOOP("Failures", "変換プログラムを起動できませんでした")},
    {"converter_crashed", QT_TRANSLATE_NOOP("Failures", "変換プログラムが異常終了しました")},
    {"converter_error", QT_TRANSLATE_NOOP("Failures", "変換プログラムがエラーで終了しました (終了コード %1)")},
    {"converter_said", ""},
    {"source_unreadable", QT_TRANSLATE_NOOP("Failures", "変換元を音声や動画として読めません (対応していない形式か、壊れたファイルです)")},
    {"source_without_audio", QT_TRANSLATE_NOOP("Failures", "変換元に音声がありません")},
    {"copy_with_changes", QT_TRANSLATE_NOOP("Failures", "元のファイル形式を維持する変換は、音量・サンプルレート・チャンネル数の変更と一緒に使えません")},
    {"settings_not_supported", QT_TRANSLATE_NOOP("Failures", "このファイル形式は、選んだビットレート・サンプルレート・チャンネル数に対応していません")},
    {"encoder_missing", QT_TRANSLATE_NOOP("Failures", "この変換プログラムには、このファイル形式の変換機能がありません")},
    {"access_denied", QT_TRANSLATE_NOOP("Failures", "ファイルやフォルダへのアクセスが許可されていません")},
    {"disk_full", QT_TRANSLATE_NOOP("Failures", "ディスクの空き容量が足りません")},
    {"file_missing", QT_TRANSLATE_NOOP("Failures", "ファイルまたはフォルダが見つかりません")},
    {"converter_silent", QT_TRANSLATE_NOOP("Failures", "変換プログラムが長い間何も報告しなかったため、終了させました")},
    {"no_output", QT_TRANSLATE_NOOP("Failures", "変換プログラムが出力ファイルを作りませんでした")},
    {"output_not_written", ""},
    {"empty_output", QT_TRANSLATE_NOOP("Failures", "変換プログラムが空の出力ファイルを作りました")},
    {"no_audio", QT_TRANSLATE_NOOP("Failures", "出力ファイルに音声がありません")},
    {"no_audio_in_range", QT_TRANSLATE_NOOP("Failures", "指定範囲に音声がありません")},
    {"output_cut_short", QT_TRANSLATE_NOOP("Failures", "出力ファイルが途中で切れています (変換 %1 秒のうち %2 秒)")},
    {"tags_not_written", QT_TRANSLATE_NOOP("Failures", "ジャケット画像やタグを書き込めませんでした")},
    {"output_not_saved", QT_TRANSLATE_NOOP("Failures", "出力ファイルを保存できませんでした")},
    {"loudness_not_measured", QT_TRANSLATE_NOOP("Failures", "音量を測定できませんでした")},
    {"stopped", QT_TRANSLATE_NOOP("Failures", "変換を中止しました")},
};
// Indexing by int(kind) relies on the enum running from 0 without gaps, with Stopped as its last
// value.
static_assert(std::size(Kinds) == std::size_t(FailureKind::Stopped) + 1, "a kind without its entry");

} // namespace

QString FailureText(FailureKind kind)
{
    // Kinds with empty text (None, converter_said, output_not_written) give empty text here.
    // Placeholders such as %1 are returned unfilled for the caller.
    return QCoreApplication::translate("Failures", Kinds[int(kind)].text);
}

QString FailureCode(FailureKind kind)
{
    return QString::fromLatin1(Kinds[int(kind)].code);
}

FailureKind FailureKindOfCode(const QString &code)
{
    // Starting at 1 skips None's empty code, so neither an empty code nor an unknown one matches,
    // and both give None.
    for (std::size_t kind = 1; kind < std::size(Kinds); ++kind) {
        if (code == QLatin1StringView(Kinds[kind].code))
            return FailureKind(kind);
    }
    return FailureKind::None;
}

FailureReason ReasonOf(FailureKind kind, const QString &details)
{
    const QString words = FailureText(kind);
    // Empty details give the sentence alone; a kind without a sentence gives the details alone;
    // both empty give empty text. Otherwise DiskFull with details "x" gives the disk-full
    // sentence, then ": x".
    if (details.isEmpty() || words.isEmpty())
        return {kind, words.isEmpty() ? details : words};
    return {kind, words + QStringLiteral(": ") + details};
}

FailureReason ReasonOf(FailureKind kind, const std::error_code &error)
{
    // The system's message for the error code is read in the local 8-bit encoding.
    return ReasonOf(kind, QString::fromLocal8Bit(error.message()));
}

} // namespace sorvane
