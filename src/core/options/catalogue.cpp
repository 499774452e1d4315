#include "options/catalogue.h"

#include <QCoreApplication>

namespace sorvane::Catalogue {
namespace {

void Append(OptionList &list, std::initializer_list<const char *> rows)
{
    for (const char *row : rows)
        list.appendRow(QString::fromUtf8(row));
}

} // namespace

// Rows in words are marked for translation. The window shows a row's
// translation (OptionList::shownColumnText): a comma text with the row's
// columns, each quoted where it holds a blank. The rows themselves stay the
// stored data in every language.
const QString PresetHeaderRow =
    QString::fromUtf8(QT_TRANSLATE_NOOP("Options", "手動,[形式],[ﾁｬﾝﾈﾙ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]"));

// The words presets hold for a list's "keep the source's" row, shown in the
// user's language in the preset list (listed here for the translators' tools).
[[maybe_unused]] const char *const PresetWords[] = {
    QT_TRANSLATE_NOOP("Options", "自動"),
    QT_TRANSLATE_NOOP("Options", "元のﾌｧｲﾙ形式を維持"),
};

void FillDestinationModes(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "変換元と同じﾌｫﾙﾀﾞ(別名),ﾌｧｲﾙ名が同じ場合は別名保存"),
        QT_TRANSLATE_NOOP("Options", "変換元と同じﾌｫﾙﾀﾞ(上書),ﾌｧｲﾙ名が同じ場合は上書き保存"),
        QT_TRANSLATE_NOOP("Options", "ﾌｫﾙﾀﾞ指定"),
        QT_TRANSLATE_NOOP("Options", "ﾌｫﾙﾀﾞ指定(構成維持),元のﾌｫﾙﾀﾞ構成を保存先に再現"),
        QT_TRANSLATE_NOOP("Options", "ﾌｫﾙﾀﾞ同期(構成維持),変更されたﾌｧｲﾙだけを変換"),
    });
}

void FillPresetHeader(OptionList &list)
{
    list.appendRow(PresetHeaderRow);
}

void FillFormats(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "自動,元のﾌｧｲﾙ形式を維持"),
        "4XM,ADPCM_4XM,4X-IMA-ADPCM",
        "AC3,AC3",
        "AMR,LIBAMR_NB,AMR-NB",
        "AMR,LIBAMR_WB,AMR-WB",
        "AU,PCM_ALAW",
        "AU,PCM_MULAW",
        "FLAC,FLAC,FreeLosslessAudio",
        "G726,G726,G.726-ADPCM",
        "GSM,LIBGSM,GSM",
        "GSM,LIBGSM_MS,GSM-MS",
        "M4A,LIBFAAC,AAC(AdvancedAudio)",
        "MP2,MP2,MP2(MPEG-AudioLayer2)",
        "MP3,LIBMP3LAME,MP3(MPEG-AudioLayer3)",
        "OGG,VORBIS,Ogg-Vorbis",
        "ROQ,ROQ_DPCM",
        "WAV,PCM_S8,WAVE-PCM(8bit)",
        "WAV,PCM_S16BE,WAVE-PCM(16bit)",
        "WAV,PCM_S16LE,WAVE-PCM(16bit)",
        "WAV,PCM_S24BE,WAVE-PCM(24bit)",
        "WAV,PCM_S24DAUD,WAVE-PCM(24bit)",
        "WAV,PCM_S24LE,WAVE-PCM(24bit)",
        "WAV,PCM_S32BE,WAVE-PCM(32bit)",
        "WAV,PCM_S32LE,WAVE-PCM(32bit)",
        "WAV,PCM_U8,WAVE-PCM(8bit)",
        "WAV,PCM_U16BE,WAVE-PCM(16bit)",
        "WAV,PCM_U16LE,WAVE-PCM(16bit)",
        "WAV,PCM_U24BE,WAVE-PCM(24bit)",
        "WAV,PCM_U24LE,WAVE-PCM(24bit)",
        "WAV,PCM_U32BE,WAVE-PCM(32bit)",
        "WAV,PCM_U32LE,WAVE-PCM(32bit)",
        "WAV,PCM_ZORK,WAVE-PCM(ZORK)",
        "WMA,WMAV1,WindowsMediaAudio1",
        "WMA,WMAV2,WindowsMediaAudio2",
        "XA,ADPCM_XA,CDROM-XA-ADPCM",
        "M4A,AAC,AAC-LC(AdvancedAudioCoding)",
        "OGG,LIBVORBIS,Ogg-Vorbis(libvorbis)",
        "OPUS,LIBOPUS,Opus",
        "M4A,ALAC,AppleLossless",
    });
}

void FillBitRates(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "自動,元のｻﾝﾌﾟﾙﾋﾞｯﾄを維持"),
        "16kbps", "20kbps", "24kbps", "28kbps", "32kbps", "40kbps",
        "48kbps", "56kbps", "64kbps", "80kbps", "96kbps", "112kbps",
        "128kbps", "160kbps", "192kbps", "224kbps", "256kbps", "320kbps",
    });
}

void FillSampleRates(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "自動,元のｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄを維持"),
        "8000Hz", "11025Hz", "16000Hz", "22050Hz", "24000Hz",
        "32000Hz", "41000Hz", "44100Hz", "48000Hz",
    });
}

void FillChannels(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "自動,元のﾁｬﾝﾈﾙ数を維持"),
        QT_TRANSLATE_NOOP("Options", "1,ﾓﾉﾗﾙ"),
        QT_TRANSLATE_NOOP("Options", "2,ｽﾃﾚｵ"),
    });
}

void FillVolumes(OptionList &list)
{
    Append(list, {
        QT_TRANSLATE_NOOP("Options", "自動,元のﾎﾞﾘｭｰﾑを維持"),
        QT_TRANSLATE_NOOP("Options", "128,0.5倍"),
        QT_TRANSLATE_NOOP("Options", "192,0.75倍"),
        QT_TRANSLATE_NOOP("Options", "320,1.25倍"),
        QT_TRANSLATE_NOOP("Options", "384,1.5倍"),
        QT_TRANSLATE_NOOP("Options", "512,2.0倍"),
        QT_TRANSLATE_NOOP("Options", "640,2.5倍"),
        QT_TRANSLATE_NOOP("Options", "768,3.0倍"),
        // Levelled by measured loudness (EBU R128), or measured for ReplayGain
        // only. No blanks: the comma-text rule would split a column at one.
        QT_TRANSLATE_NOOP("Options", "-14LUFS,曲ごとにそろえる"),
        QT_TRANSLATE_NOOP("Options", "-18LUFS,曲ごとにそろえる"),
        QT_TRANSLATE_NOOP("Options", "-23LUFS,曲ごとに(EBU基準)"),
        QT_TRANSLATE_NOOP("Options", "ｱﾙﾊﾞﾑ-14LUFS,ｱﾙﾊﾞﾑ単位でそろえる"),
        QT_TRANSLATE_NOOP("Options", "ReplayGain,ﾀｸﾞだけ記録"),
    });
}

} // namespace sorvane::Catalogue
