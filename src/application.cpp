#include "application.h"

#include "failure.h"
#include "hintstyle.h"
#include "language/uilanguage.h"
#include "paths/pathtext.h"
#include "uifont.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace sorvane {

StartArguments ParseStartArguments(int argc, char **argv)
{
    StartArguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument == "--help")
            arguments.help = true;
        else if (!optionsEnded && argument == "--version")
            arguments.version = true;
        else
            arguments.sources.push_back(PathFromBytes(argument));
    }
    return arguments;
}

void UseOnlyANamedSessionBus()
{
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtimeFolder.isEmpty() || !QFileInfo::exists(runtimeFolder + QStringLiteral("/bus"))))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

namespace {

QtMessageHandler HandlerBeforeStart = nullptr;

void EndOnStartFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        HandlerBeforeStart(type, context, message);
        return;
    }
    // Qt's own warnings before this one name the display it tried.
    std::fputs("sorvane-request: no display could be opened for the window; start it in a desktop\n"
               "session (DISPLAY or WAYLAND_DISPLAY set). sorvane-batch converts without a window.\n",
               stderr);
    std::_Exit(1);
}

} // namespace

StartFailureGuard::StartFailureGuard()
{
    HandlerBeforeStart = qInstallMessageHandler(EndOnStartFailure);
}

void StartFailureGuard::release()
{
    qInstallMessageHandler(HandlerBeforeStart);
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    release();
    // No display name: the platform would append it to every window's title,
    // and each window (a dialog's caption included) names itself exactly.
    setApplicationName(QStringLiteral("sorvane-request"));
    setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    setDesktopFileName(QStringLiteral("sorvane-request"));
    // Every window of the program's, message boxes and Qt's dialogs included,
    // in its own face rather than whatever the system falls back to.
    setFont(UiFont(12));
    // Before any window: every text is translated as it is made.
    const QStringList languages = QLocale::system().uiLanguages();
    InstallProgramTranslations(*this, languages);
    InstallQtTranslations(*this, languages);
}

// The hint window is a widget of the application's; left to the application's
// own end, it would be destroyed after the widget system, which crashes when
// it ever showed.
Application::~Application()
{
    HintStyle::uninstall();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Failure &failure) {
        showLater(failure.message());
    } catch (const std::exception &error) {
        showLater(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showLater(QString());
    }
    return false;
}

// The box opens from the event loop, not inside the event that failed (which
// may be a paint or a timer event).
void Application::showLater(const QString &message)
{
    QMetaObject::invokeMethod(this, [message] { ShowErrorBox(message); }, Qt::QueuedConnection);
}

void ShowErrorBox(const QString &message, QWidget *parent)
{
    QMessageBox::critical(parent, ApplicationTitle, ErrorBoxText(message));
}

} // namespace sorvane
