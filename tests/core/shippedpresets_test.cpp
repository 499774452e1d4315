/*
 * Checks each line of the shipped preset file end to end. Each line is loaded into a fresh option
 * set and must save back to the same text. Its command line then converts a generated one-second
 * tone, and ffprobe confirms the output's codec, channel count and sample rate against the chosen
 * rows. ProbeAudio reads ffprobe's key=value lines, and ReportedCodec turns library encoder names
 * into the names ffprobe reports.
 */
#include "converter/commandline.h"
#include "converter/converter.h"
#include "options/optionset.h"
#include "options/presets.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "testsupport.h"

#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

// What the converter reports about the first audio stream of a file.
QHash<QString, QString> ProbeAudio(const fs::path &file)
{
    const QString prober = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const prooffixtures::ChildResult result = prooffixtures::RunChild(PathFromQt(prober),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels",
         "-of", "default=noprint_wrappers=1", file.native()});
    QHash<QString, QString> values;
    // Each line is split at its first '=', so "sample_rate=44100" gives key "sample_rate" and
    // value "44100".
    for (const QString &line : QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return values;
}

// The name the converter reports for the codec a format row names.
QString ReportedCodec(const QString &codecColumn)
{
    const QString codec = AsciiLower(codecColumn);
    const QHash<QString, QString> library{{"libmp3lame", "mp3"}, {"libvorbis", "vorbis"}, {"libopus", "opus"}};
    // Names outside the table come back lowercased as they are, so "FLAC" is expected as "flac".
    return library.value(codec, codec);
}

} // namespace

TEST(ShippedPresets, EveryPresetChoosesItsRowsAndConverts)
{
    const PresetFile file(fs::path(TEST_SOURCE_DIR) / "../resources/profile.txt");
    ASSERT_GE(file.lines().size(), 8);
    const QString converter = FindConverter();
    ASSERT_FALSE(converter.isEmpty()) << ConverterNotFoundMessage().toStdString();

    QTemporaryDir folder;
    const fs::path root = PathFromQt(folder.path());
    const fs::path source = root / "tone.wav";
    testsupport::MakeTone(source, 1.0);

    for (int i = 0; i < file.lines().size(); ++i) {
        const QString &line = file.lines().at(i);
        SCOPED_TRACE(line.toStdString());
        OptionSet options;
        file.fillPresetList(options.C2_00);
        // Row i + 1 holds line i, as the round-trip check below also assumes.
        options.C2_00.setItemIndex(i + 1);
        ApplyPreset(options);
        // Saving the rows it chose gives back the very line: every key found its own row.
        EXPECT_EQ(ComposePresetLine(options.C2_00.columnText(i + 1, 0), options), line);

        // Row 0 keeps the source format, so the output keeps the tone's wav extension and no codec
        // is checked.
        const bool keepsFormat = EffectiveRow(options.C3_01) == 0;
        const QString extension = keepsFormat ? QStringLiteral("wav") : AsciiLower(options.C3_01.selectedColumn(0));
        // A numbered folder for each preset keeps outputs with the same extension from overwriting
        // one another.
        const fs::path outputFolder = root / std::to_string(i);
        fs::create_directory(outputFolder);
        const fs::path output = outputFolder / PathFromQt("tone." + extension);

        const CommandLine command = BuildCommandLine(options, source, output);
        const prooffixtures::ChildResult result
            = prooffixtures::RunChild(PathFromQt(converter), prooffixtures::ByteStrings(command.arguments()));
        EXPECT_EQ(result.exitCode, 0) << command.text().toStdString() << '\n' << result.standardError.toStdString();
        ASSERT_TRUE(fs::exists(output));
        EXPECT_GT(fs::file_size(output), 0u);

        const QHash<QString, QString> audio = ProbeAudio(output);
        if (!keepsFormat) {
            EXPECT_EQ(audio.value("codec_name"), ReportedCodec(options.C3_01.selectedColumn(1)));
        }
        // Row 0 leaves channels as in the source, so there is nothing to compare.
        if (EffectiveRow(options.C3_04) != 0) {
            EXPECT_EQ(audio.value("channels"), options.C3_04.selectedColumn(0));
        }
        if (EffectiveRow(options.C3_03) != 0) {
            // ffprobe reports a bare number while the row reads like "44100Hz", so the suffix is
            // added before comparing.
            EXPECT_EQ(audio.value("sample_rate") + "Hz", options.C3_03.selectedColumn(0));
        }
    }
}
