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
        <translation>Cannot save: a folder of that name exists</translation>
    </message>
    <message>
        <source>出力先のフォルダの途中にフォルダでないものがあるため保存できません</source>
        <translation>Cannot save: something on the output&apos;s folder path is not a folder</translation>
    </message>
    <message>
        <source>出力先の名前が長すぎます</source>
        <translation>The output name is too long</translation>
    </message>
    <message>
        <source>出力先のフォルダを作れませんでした</source>
        <translation>The output folder could not be created</translation>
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
        <translation>Keeping the source&apos;s format cannot be combined with a change of volume, sample rate or channels</translation>
    </message>
    <message>
        <source>このファイル形式は、選んだビットレート・サンプルレート・チャンネル数に対応していません</source>
        <translation>This format does not support the chosen bit rate, sample rate or channels</translation>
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
        <translation>The cover art or tags could not be written</translation>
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
    <name>InformationBox</name>
    <message>
        <source>変換プログラム: %1
バージョン: %2</source>
        <translation>Converter: %1
Version: %2</translation>
    </message>
    <message>
        <source>%1 Ver.%2

%3

設定ファイル: %4
おまかせ設定: %5

%6</source>
        <translation>%1 Ver.%2

%3

Settings file: %4
Presets: %5

%6</translation>
    </message>
    <message>
        <source>不明</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>不明 (起動できませんでした)</source>
        <translation>unknown (it could not be started)</translation>
    </message>
    <message>
        <source>調べています…</source>
        <translation>checking…</translation>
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
        <translation>The format &quot;%1 %2&quot; cannot be written with the chosen settings.
%3</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ形式「%1 %2」は、この変換プログラムでは変換できません。
%3</source>
        <translation>This converter cannot write the format &quot;%1 %2&quot;.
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
        <translation>An unexpected error occurred. Converting stops.</translation>
    </message>
    <message>
        <source>現設定をオリジナル設定として保存します。</source>
        <translation>The current audio settings will be saved as a preset of your own.</translation>
    </message>
    <message>
        <source>おまかせ名の入力</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>オリジナル設定名(&amp;O):</source>
        <translation>&amp;Preset name:</translation>
    </message>
    <message>
        <source>オリジナル設定名を入力してください。</source>
        <translation>Type a name for the preset.</translation>
    </message>
    <message>
        <source>オリジナル設定を保存しました。
保存した設定を削除・修正する場合は 同梱の profile.txt(CSV仕様)を
テキストエディター等で直接編集してください。</source>
        <translation>The preset was saved.
To delete or change a saved preset, edit the file profile.txt (CSV)
in a text editor.</translation>
    </message>
    <message>
        <source>ファイル %1 は開けません</source>
        <translation>The file %1 cannot be opened</translation>
    </message>
    <message>
        <source>ファイル %1 を作成できません</source>
        <translation>The file %1 cannot be created</translation>
    </message>
    <message>
        <source>おまかせ名の文字「%1」(U+%2) は ファイル %3 の文字コードで保存できません</source>
        <translation>The character &quot;%1&quot; (U+%2) of the preset name cannot be saved in the encoding of the file %3</translation>
    </message>
    <message>
        <source>変換 %1 件・失敗 %2 件</source>
        <translation>%1 converted, %2 failed</translation>
    </message>
    <message>
        <source>・変更なし %1 件</source>
        <translation>, %1 up to date</translation>
    </message>
    <message>
        <source>・中止 %1 件</source>
        <translation>, %1 stopped</translation>
    </message>
    <message>
        <source>変換処理は終了しました。</source>
        <translation>Conversion finished.</translation>
    </message>
    <message>
        <source>変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。</source>
        <translation>Some files could not be converted. Check the results in the destination folder.</translation>
    </message>
    <message>
        <source>変換を中止できませんでした。</source>
        <translation>The conversion could not be stopped.</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ同期の記録 (.sorvane-sync) の一部が読めませんでした。記録から分からない変換済みﾌｧｲﾙには触れず、その変換元は新しい名前で変換し直しました。</source>
        <translation>Part of the folder sync record (.sorvane-sync) could not be read. Converted files it does not name were left alone, and their sources were converted again under new names.</translation>
    </message>
    <message>
        <source>目標の音量に届きませんでした (ピークを -1 dBTP 以下に抑えたか、無音です)</source>
        <translation>Did not reach the target loudness (the peak was held at -1 dBTP, or the source is silent)</translation>
    </message>
    <message>
        <source>変換元がなくなりました (そのまま残しています)</source>
        <translation>Its source is gone (the file was kept)</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ同期: 変換元がなくなった変換済みﾌｧｲﾙが %1 件あります。削除しますか？
(このﾓｰﾄﾞが作ったﾌｧｲﾙだけが対象です。他のﾌｧｲﾙには触れません)</source>
        <translation>Folder sync: converted files whose sources are gone: %1. Remove them?
(Only files this mode made are removed; no other file is touched.)</translation>
    </message>
    <message>
        <source>残り時間 計算中</source>
        <translation>Time left: calculating</translation>
    </message>
    <message>
        <source>残り時間 約 %1 時間 %2 分</source>
        <translation>Time left: about %1 h %2 min</translation>
    </message>
    <message>
        <source>残り時間 約 %1 分 %2 秒</source>
        <translation>Time left: about %1 min %2 s</translation>
    </message>
    <message>
        <source>残り時間 約 %1 秒</source>
        <translation>Time left: about %1 s</translation>
    </message>
    <message>
        <source>測定中 %1/%2</source>
        <translation>Measuring %1/%2</translation>
    </message>
    <message>
        <source> 全体 </source>
        <translation> Overall </translation>
    </message>
    <message>
        <source>変換元の音声/動画ファイル or フォルダをドロップしてください。</source>
        <translation>Drop audio or video files or folders to convert.</translation>
    </message>
    <message>
        <source>Ｇｏ！ボタンで変換処理を開始します。</source>
        <translation>Press Go! to start converting.</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>手動,[形式],[ﾁｬﾝﾈﾙ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]</source>
        <translation>Manual,[Format],[Channels],[Codec],[Sampling],&quot;[Bit rate]&quot;</translation>
    </message>
    <message>
        <source>変換元と同じﾌｫﾙﾀﾞ(別名),ﾌｧｲﾙ名が同じ場合は別名保存</source>
        <translation>&quot;Same folder, new name&quot;,&quot;A taken name gets a new one&quot;</translation>
    </message>
    <message>
        <source>変換元と同じﾌｫﾙﾀﾞ(上書),ﾌｧｲﾙ名が同じ場合は上書き保存</source>
        <translation>&quot;Same folder, overwrite&quot;,&quot;A taken name is replaced&quot;</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ指定</source>
        <translation>&quot;Chosen folder&quot;</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ指定(構成維持),元のﾌｫﾙﾀﾞ構成を保存先に再現</source>
        <translation>&quot;Folder, keep tree&quot;,&quot;Rebuilds the source tree&quot;</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ同期(構成維持),変更されたﾌｧｲﾙだけを変換</source>
        <translation>&quot;Folder sync&quot;,&quot;Converts only what changed&quot;</translation>
    </message>
    <message>
        <source>自動,元のﾌｧｲﾙ形式を維持</source>
        <translation>Auto,&quot;Source&apos;s format&quot;</translation>
    </message>
    <message>
        <source>自動,元のｻﾝﾌﾟﾙﾋﾞｯﾄを維持</source>
        <translation>Auto,&quot;Codec default&quot;</translation>
    </message>
    <message>
        <source>自動,元のｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄを維持</source>
        <translation>Auto,&quot;Source&apos;s sample rate&quot;</translation>
    </message>
    <message>
        <source>自動,元のﾁｬﾝﾈﾙ数を維持</source>
        <translation>Auto,&quot;Source&apos;s channels&quot;</translation>
    </message>
    <message>
        <source>1,ﾓﾉﾗﾙ</source>
        <translation>1,Mono</translation>
    </message>
    <message>
        <source>2,ｽﾃﾚｵ</source>
        <translation>2,Stereo</translation>
    </message>
    <message>
        <source>自動,元のﾎﾞﾘｭｰﾑを維持</source>
        <translation>Auto,&quot;Source&apos;s volume&quot;</translation>
    </message>
    <message>
        <source>128,0.5倍</source>
        <translation>128,×0.5</translation>
    </message>
    <message>
        <source>192,0.75倍</source>
        <translation>192,×0.75</translation>
    </message>
    <message>
        <source>320,1.25倍</source>
        <translation>320,×1.25</translation>
    </message>
    <message>
        <source>384,1.5倍</source>
        <translation>384,×1.5</translation>
    </message>
    <message>
        <source>512,2.0倍</source>
        <translation>512,×2.0</translation>
    </message>
    <message>
        <source>640,2.5倍</source>
        <translation>640,×2.5</translation>
    </message>
    <message>
        <source>768,3.0倍</source>
        <translation>768,×3.0</translation>
    </message>
    <message>
        <source>-14LUFS,曲ごとにそろえる</source>
        <translation>-14LUFS,&quot;Per song&quot;</translation>
    </message>
    <message>
        <source>-18LUFS,曲ごとにそろえる</source>
        <translation>-18LUFS,&quot;Per song&quot;</translation>
    </message>
    <message>
        <source>-23LUFS,曲ごとに(EBU基準)</source>
        <translation>-23LUFS,&quot;Per song (EBU)&quot;</translation>
    </message>
    <message>
        <source>ｱﾙﾊﾞﾑ-14LUFS,ｱﾙﾊﾞﾑ単位でそろえる</source>
        <translation>&quot;Album -14LUFS&quot;,&quot;Per album&quot;</translation>
    </message>
    <message>
        <source>ReplayGain,ﾀｸﾞだけ記録</source>
        <translation>ReplayGain,&quot;Tags only&quot;</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>元のﾌｧｲﾙ形式を維持</source>
        <translation>Unchanged</translation>
    </message>
</context>
<context>
    <name>sorvane::TMainForm1</name>
    <message>
        <source>ｲﾝﾌｫﾒｰｼｮﾝ</source>
        <translation>About</translation>
    </message>
    <message>
        <source> インフォメーションの表示</source>
        <translation> About the program, its converter and its license</translation>
    </message>
    <message>
        <source> ユーザーズガイド</source>
        <translation> User&apos;s guide</translation>
    </message>
    <message>
        <source> 最小化</source>
        <translation> Minimize</translation>
    </message>
    <message>
        <source> 閉じる</source>
        <translation> Close</translation>
    </message>
    <message>
        <source>G
ｏ
 !</source>
        <translation>G
o
!</translation>
    </message>
    <message>
        <source> 変換処理の実行</source>
        <translation> Start converting</translation>
    </message>
    <message>
        <source>設定
保存</source>
        <translation>Save
preset</translation>
    </message>
    <message>
        <source> オリジナル設定の保存</source>
        <translation> Save the audio settings as a preset of your own</translation>
    </message>
    <message>
        <source>変換対象ﾌｧｲﾙ</source>
        <translation>Sources</translation>
    </message>
    <message>
        <source>対象ﾌｧｲﾙ ：</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>ｸﾘｱ→</source>
        <translation>Clear→</translation>
    </message>
    <message>
        <source> 登録したファイルのクリア</source>
        <translation> Clear the list of files</translation>
    </message>
    <message>
        <source>再生</source>
        <translation>Play</translation>
    </message>
    <message>
        <source> プレビュー画面の表示</source>
        <translation> Open the chosen files in their player</translation>
    </message>
    <message>
        <source> 変換対象ファイル</source>
        <translation> Files to convert</translation>
    </message>
    <message>
        <source>保存先 ：</source>
        <translation>Save to:</translation>
    </message>
    <message>
        <source> 動画ﾌｧｲﾙの保存先</source>
        <translation> Where the converted files go</translation>
    </message>
    <message>
        <source>ﾌｫﾙﾀﾞ ：</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source> 保存先のﾌｫﾙﾀﾞ</source>
        <translation> Destination folder</translation>
    </message>
    <message>
        <source>おまかせ ：</source>
        <translation>Preset:</translation>
    </message>
    <message>
        <source> おまかせ設定</source>
        <translation> Presets</translation>
    </message>
    <message>
        <source>音声設定</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ形式 ：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source> 音声のﾌｧｲﾙ形式(ｺｰﾃﾞｯｸ)</source>
        <translation> Audio file format (codec)</translation>
    </message>
    <message>
        <source>ﾁｬﾝﾈﾙ ：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source> 音声のﾁｬﾝﾈﾙ</source>
        <translation> Audio channels</translation>
    </message>
    <message>
        <source>音量補正 ：</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source> 音声のﾎﾞﾘｭｰﾑ</source>
        <translation> Audio volume</translation>
    </message>
    <message>
        <source>ｻﾝﾌﾟﾙﾚｰﾄ ：</source>
        <translation>Sampling:</translation>
    </message>
    <message>
        <source> 音声のｻﾝﾌﾟﾙﾚｰﾄ</source>
        <translation> Audio sample rate</translation>
    </message>
    <message>
        <source>ﾋﾞｯﾄﾚｰﾄ ：</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source> 音声のﾋﾞｯﾄﾚｰﾄ</source>
        <translation> Audio bit rate</translation>
    </message>
    <message>
        <source> 元のﾌｧｲﾙのｼﾞｬｹｯﾄ画像と曲情報(ﾀｸﾞ)を変換後のﾌｧｲﾙに引き継ぎます</source>
        <translation> Carries the source&apos;s cover art and song information (tags) over to the converted file</translation>
    </message>
    <message>
        <source>ｼﾞｬｹｯﾄ画像とﾀｸﾞを保持</source>
        <translation>Keep cover art and tags</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>ﾏﾙﾁｽﾚｯﾄﾞ高速変換 (ﾏﾙﾁｽﾚｯﾄﾞ対応CPU&lt;Core2Duo等&gt;以外はｴﾗｰになります)</source>
        <translation>Convert several files at once (one per processor core)</translation>
    </message>
    <message>
        <source>変換範囲を指定する (音声/動画の尺を超えた範囲を指定するとｴﾗｰになります)</source>
        <translation>Convert a time range only (a range past the end of the source is an error)</translation>
    </message>
    <message>
        <source> 変換開始位置(時：分：秒単位)</source>
        <translation> Where the range starts (hours, minutes, seconds)</translation>
    </message>
    <message>
        <source> 変換終了位置(時：分：秒単位)</source>
        <translation> How long the range lasts (hours, minutes, seconds)</translation>
    </message>
    <message>
        <source>時</source>
        <translation>h</translation>
    </message>
    <message>
        <source>分</source>
        <translation>m</translation>
    </message>
    <message>
        <source>秒から</source>
        <translation>s in</translation>
    </message>
    <message>
        <source>秒間</source>
        <translation>s long</translation>
    </message>
    <message>
        <source>%1 を開けませんでした。
この種類のﾌｧｲﾙを開くﾌﾟﾛｸﾞﾗﾑが見つかりません。</source>
        <translation>%1 could not be opened.
No program to open this kind of file was found.</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ形式が選ばれていません。一覧から選んでから、もう一度 Ｇｏ！ボタンを押してください。</source>
        <translation>No file format is chosen. Choose one from the list, then press Go! again.</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>sorvane::TProgressForm1</name>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source> キャンセル</source>
        <translation> Cancel</translation>
    </message>
</context>
</TS>
