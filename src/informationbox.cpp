/*
 * Builds and shows the non-blocking information box. InformationText composes the text from the
 * program version, the converter's path and version, the settings and preset files, and the
 * licence. The box shows a placeholder version at first, and its text is rebuilt once a child
 * process running the converter with -version answers. The box deletes itself on close, and the
 * version query reaches it only through a QPointer, so either one may end first.
 */
#include "informationbox.h"

#include "application.h"
#include "converter/converter.h"
#include "settings/appfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

namespace sorvane {

namespace {

// The licence file's paragraphs, each on one line: the box wraps them itself.
QString Licence()
{
    // A resource file; if it cannot be opened, the licence part is empty and the rest of the text
    // still shows.
    QFile file(QStringLiteral(":/copyright"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Paragraphs are split on blank lines and single newlines inside them become spaces, so
    // "a\nb\n\nc" turns into "a b\n\nc".
    QStringList paragraphs = QString::fromUtf8(file.readAll()).trimmed().split(QStringLiteral("\n\n"));
    for (QString &paragraph : paragraphs)
        paragraph.replace(u'\n', u' ');
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString InformationText(const AppFiles &files, const QString &converter, const QString &converterVersion)
{
    // An empty path means no converter was found, and the not-found message takes the place of
    // both converter lines.
    const QString converterLines = converter.isEmpty()
        ? ConverterNotFoundMessage()
        : QCoreApplication::translate("InformationBox", "変換プログラム: %1\nバージョン: %2").arg(QDir::toNativeSeparators(converter), converterVersion);
    return QCoreApplication::translate("InformationBox", "%1 Ver.%2\n\n%3\n\n設定ファイル: %4\nおまかせ設定: %5\n\n%6")
        .arg(ApplicationTitle, QStringLiteral(SORVANE_VERSION), converterLines,
             QDir::toNativeSeparators(files.settingsFile), QDir::toNativeSeparators(files.presetFile), Licence());
}

// Asks the converter its version; the box's text follows the answer while
// the box is still there. The question outlives a box closed at once.
void AskVersion(const QString &converter, QMessageBox *box, const AppFiles &files)
{
    // The process has no parent; show frees it with deleteLater, whether or not the box still
    // exists.
    auto *process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    // The QPointer turns null once the box is closed and deleted, so a late answer changes
    // nothing.
    const auto show = [box = QPointer(box), process, converter, files](const QString &version) {
        if (box)
            box->setText(InformationText(files, converter, version));
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [process, show] {
        const QString version = ConverterVersion(process->readAllStandardOutput());
        // When ConverterVersion finds nothing in the output, the box says the version is unknown
        // instead of showing an empty field.
        show(version.isEmpty() ? QCoreApplication::translate("InformationBox", "不明") : version);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [show](QProcess::ProcessError error) {
        // Only FailedToStart is handled here: a process that never started emits no finished, so
        // show must run from this handler to update the box and free the process.
        if (error == QProcess::FailedToStart)
            show(QCoreApplication::translate("InformationBox", "不明 (起動できませんでした)"));
    });
    process->start(converter, {QStringLiteral("-version")});
}

} // namespace

void ShowInformation(QWidget *parent, const AppFiles &files)
{
    const QString converter = FindConverter();
    auto *box = new QMessageBox(QMessageBox::Information, ApplicationTitle,
                                InformationText(files, converter, QCoreApplication::translate("InformationBox", "調べています…")), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("InformationBox"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Deleting the box on close is what clears the QPointer held by AskVersion.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With no converter there is nothing to ask, and the not-found text stays as it is.
    if (!converter.isEmpty())
        AskVersion(converter, box, files);
    // open() shows the box window-modal and returns at once, so the version answer can arrive
    // while the box is up.
    box->open();
}

} // namespace sorvane
