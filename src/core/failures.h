#pragma once

#include <QString>

#include <system_error>

namespace sorvane {

// Every reason a source fails or is refused.
enum class FailureKind {
    None, // it converted
    SourceMissing,
    // its output cannot be made
    OutputIsSource,
    OutputNameTaken,
    OutputWriteProtected,
    OutputIsFolder,
    OutputFolderBlocked,
    OutputNameTooLong,
    OutputFolderNotMade,
    OutputOfEarlierSource,
    SyncRecordBusy,
    // the converter
    ConverterNotStarted,
    ConverterCrashed,
    ConverterError,    // it gave an exit code and no words
    ConverterSaid,     // its own informative line
    // the causes its words show, with its line as the details
    SourceUnreadable,
    SourceWithoutAudio,
    CopyWithChanges,
    SettingsNotSupported,
    EncoderMissing,
    AccessDenied,
    DiskFull,
    FileMissing,
    ConverterSilent,
    // what it wrote
    NoOutput,
    OutputNotWritten,  // its own words of a failed write, whatever its exit code
    EmptyOutput,
    NoAudio,
    NoAudioInRange,
    OutputCutShort,
    TagsNotWritten,
    OutputNotSaved,
    LoudnessNotMeasured,
    Stopped,
};

// The words of a kind as the user reads them (ConverterError and
// OutputCutShort with places for their numbers; none for the converter's own
// words, which stand alone).
QString FailureText(FailureKind kind);
// The kind's name for scripts ("converter_crashed"): it never changes.
QString FailureCode(FailureKind kind);
// The kind of a code; None for a code no kind has.
FailureKind FailureKindOfCode(const QString &code);

// A failure's kind and its whole text: the kind's words, then the details
// (the system's words, or the converter's own for the kinds that are its words).
struct FailureReason
{
    FailureKind kind = FailureKind::None;
    QString text;
};
FailureReason ReasonOf(FailureKind kind, const QString &details = {});
// The same with the system's words for `error` as the details.
FailureReason ReasonOf(FailureKind kind, const std::error_code &error);

// The texts under the names the program has always used.
inline const QString SourceMissingReason = FailureText(FailureKind::SourceMissing);
inline const QString OutputIsSourceReason = FailureText(FailureKind::OutputIsSource);
inline const QString OutputNameTakenReason = FailureText(FailureKind::OutputNameTaken);
inline const QString OutputWriteProtectedReason = FailureText(FailureKind::OutputWriteProtected);
inline const QString OutputIsFolderReason = FailureText(FailureKind::OutputIsFolder);
inline const QString OutputFolderBlockedReason = FailureText(FailureKind::OutputFolderBlocked);
inline const QString OutputNameTooLongReason = FailureText(FailureKind::OutputNameTooLong);
inline const QString OutputFolderNotMadeReason = FailureText(FailureKind::OutputFolderNotMade);
inline const QString OutputOfEarlierSourceReason = FailureText(FailureKind::OutputOfEarlierSource);
inline const QString ConverterNotStartedReason = FailureText(FailureKind::ConverterNotStarted);
inline const QString ConverterCrashedReason = FailureText(FailureKind::ConverterCrashed);
inline const QString ConverterErrorReason = FailureText(FailureKind::ConverterError);
inline const QString ConverterSilentReason = FailureText(FailureKind::ConverterSilent);
inline const QString NoOutputReason = FailureText(FailureKind::NoOutput);
inline const QString EmptyOutputReason = FailureText(FailureKind::EmptyOutput);
inline const QString NoAudioReason = FailureText(FailureKind::NoAudio);
inline const QString NoAudioInRangeReason = FailureText(FailureKind::NoAudioInRange);
inline const QString ShortOutputReason = FailureText(FailureKind::OutputCutShort);
inline const QString StoppedReason = FailureText(FailureKind::Stopped);

} // namespace sorvane
