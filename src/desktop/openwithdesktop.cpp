#include "openwithdesktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace sorvane {

namespace {

// The most of the opener's words that are kept.
constexpr qsizetype WordsLimit = 2000;

// The freedesktop opener, run as a child whose exit status tells whether
// anything took the file. It has no parent: what it opens may outlive the window.
void RunOpener(const QString &opener, const QUrl &url, std::function<void(const QString &)> failed)
{
    auto *process = new QProcess;
    auto words = std::make_shared<QByteArray>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, words] {
        words->append(process->readAllStandardError());
        words->truncate(WordsLimit);
    });
    QObject::connect(process, &QProcess::finished, process, [process, words, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed(QString::fromLocal8Bit(*words).trimmed());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(process->errorString());
        process->deleteLater();
    });
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

} // namespace

void OpenWithDesktop(const QUrl &url, std::function<void(const QString &words)> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        RunOpener(opener, url, std::move(failed));
    else if (!QDesktopServices::openUrl(url))
        failed({});
}

} // namespace sorvane
