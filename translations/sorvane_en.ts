<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Failures</name>
    <message>
        <source>変換元のファイルが見つかりません</source>
        <translation>The source file cannot be found</translation>
    </message>
    <message>
        <source>出力先が変換元のファイルそのものになるため、変換しませんでした</source>
        <translation>Not converted: the output would be the source file itself</translation>
    </message>
    <message>
        <source>出力先の名前が既に使われています</source>
        <translation>The output name is taken</translation>
    </message>
    <message>
        <source>上書きする出力先のファイルが書き込み禁止になっています</source>
        <translation>The output file to overwrite is write-protected</translation>
    </message>
    <message>
        <source>出力先の名前のフォルダがあるため保存できません</source>
        <translation>Cannot save: a folder has the output's name</translation>
    </message>
    <message>
        <source>出力先のフォルダの途中にフォルダでないものがあるため保存できません</source>
        <translation>Cannot save: something on the output's folder path is not a folder</translation>
    </message>
    <message>
        <source>出力先の名前が長すぎます</source>
        <translation>The output name is too long</translation>
    </message>
    <message>
        <source>出力先のフォルダを作れませんでした</source>
        <translation>The output folder could not be made</translation>
    </message>
    <message>
        <source>同じ出力先に変換する変換元が先にあるため、変換しませんでした</source>
        <translation>Not converted: an earlier source converts to the same output</translation>
    </message>
    <message>
        <source>同じ保存先フォルダへの別の変換が進行中のため、変換しませんでした</source>
        <translation>Not converted: another run into the same destination folder is in progress</translation>
    </message>
    <message>
        <source>変換プログラムを起動できませんでした</source>
        <translation>The converter could not be started</translation>
    </message>
    <message>
        <source>変換プログラムが異常終了しました</source>
        <translation>The converter crashed</translation>
    </message>
    <message>
        <source>変換プログラムがエラーで終了しました (終了コード %1)</source>
        <translation>The converter ended with an error (exit code %1)</translation>
    </message>
    <message>
        <source>変換元を音声や動画として読めません (対応していない形式か、壊れたファイルです)</source>
        <translation>The source cannot be read as audio or video (an unsupported format or a damaged file)</translation>
    </message>
    <message>
        <source>変換元に音声がありません</source>
        <translation>The source has no audio</translation>
    </message>
    <message>
        <source>元のファイル形式を維持する変換は、音量・サンプルレート・チャンネル数の変更と一緒に使えません</source>
        <translation>Keeping the source's format cannot go with a change of volume, sample rate or channels</translation>
    </message>
    <message>
        <source>このファイル形式は、選んだビットレート・サンプルレート・チャンネル数に対応していません</source>
        <translation>This format does not take the chosen bit rate, sample rate or channels</translation>
    </message>
    <message>
        <source>この変換プログラムには、このファイル形式の変換機能がありません</source>
        <translation>This converter cannot write this format</translation>
    </message>
    <message>
        <source>ファイルやフォルダへのアクセスが許可されていません</source>
        <translation>Access to a file or folder is denied</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダが見つかりません</source>
        <translation>A file or folder cannot be found</translation>
    </message>
    <message>
        <source>変換プログラムが長い間何も報告しなかったため、終了させました</source>
        <translation>The converter reported nothing for a long time and was ended</translation>
    </message>
    <message>
        <source>変換プログラムが出力ファイルを作りませんでした</source>
        <translation>The converter made no output file</translation>
    </message>
    <message>
        <source>変換プログラムが空の出力ファイルを作りました</source>
        <translation>The converter made an empty output file</translation>
    </message>
    <message>
        <source>出力ファイルに音声がありません</source>
        <translation>The output file has no audio</translation>
    </message>
    <message>
        <source>指定範囲に音声がありません</source>
        <translation>There is no audio in the chosen range</translation>
    </message>
    <message>
        <source>出力ファイルが途中で切れています (変換 %1 秒のうち %2 秒)</source>
        <translation>The output file is cut short (%2 s of the %1 s converted)</translation>
    </message>
    <message>
        <source>ジャケット画像やタグを書き込めませんでした</source>
        <translation>The cover pictures or tags could not be written</translation>
    </message>
    <message>
        <source>出力ファイルを保存できませんでした</source>
        <translation>The output file could not be saved</translation>
    </message>
    <message>
        <source>音量を測定できませんでした</source>
        <translation>The loudness could not be measured</translation>
    </message>
    <message>
        <source>変換を中止しました</source>
        <translation>Conversion stopped</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>変換プログラム %1 が見つかりませんでした。
探した場所: %2</source>
        <translation>The converter %1 was not found.
Looked in: %2</translation>
    </message>
    <message>
        <source>保存先のフォルダが指定されていません</source>
        <translation>No destination folder is chosen</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write to %1</translation>
    </message>
    <message>
        <source> 変換できません: </source>
        <translation> Cannot convert: </translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ形式「%1 %2」は、選んだ設定では変換できません。
%3</source>
        <translation>The format "%1 %2" cannot be written with the chosen settings.
%3</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ形式「%1 %2」は、この変換プログラムでは変換できません。
%3</source>
        <translation>This converter cannot write the format "%1 %2".
%3</translation>
    </message>
    <message>
        <source>変換プログラムが応答しませんでした</source>
        <translation>The converter did not answer</translation>
    </message>
    <message>
        <source>試験変換用の一時フォルダを作れませんでした</source>
        <translation>The temporary folder for the trial conversion could not be made</translation>
    </message>
    <message>
        <source>原因が特定できないエラーが生じました。処理を中止します。</source>
        <translation>An error of unknown cause occurred. The run stops.</translation>
    </message>
</context>
</TS>
