// Sorvane! Request: converts many audio files at once with ffmpeg.

#include "Mainwindow1.h"
#include "application.h"
#include "failure.h"
#include "settings/appfiles.h"
#include "system/platform.h"

#include <cstdio>

namespace {

const char Usage[] =
    "Usage: sorvane-request [--] [PATH...]\n"
    "\n"
    "Opens the converter's window with every file named, and every file in every\n"
    "folder named (to any depth), in its source list, as if dropped on the window.\n"
    "Every argument is a path, also one that begins with \"-\"; only the options\n"
    "below are read, and only before a \"--\".\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Presets and settings are profile.txt and Sorvane_R.ini beside the program when\n"
    "profile.txt lies there, otherwise in $XDG_CONFIG_HOME/sorvane-request\n"
    "(~/.config/sorvane-request), where the shipped presets are copied at the first\n"
    "start. The converter is ffmpeg, looked for beside the program, then in PATH.\n"
    "\n"
    "SIGTERM, SIGINT and SIGHUP stop a running conversion and end the program\n"
    "after saving the settings; when they cannot be saved, standard error says so.\n"
    "\n"
    "Exit status: 0 when the window has been closed (also after an error box) or\n"
    "the program was asked to end, 1 when no display could be opened.\n";

} // namespace

int main(int argc, char **argv)
{
    sorvane::OpenMissingStandardStreams(); // started without them, a converter's pipe could take their place
    sorvane::HoldTerminationRequests();    // setting up the window may block; a request then waits for it
    const sorvane::StartArguments arguments = sorvane::ParseStartArguments(argc, argv);
    if (arguments.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (arguments.version) {
        std::fputs("sorvane-request " SORVANE_VERSION "\n", stdout);
        return 0;
    }
    sorvane::UseOnlyANamedSessionBus();
    int qtArgc = 1; // Qt sees none of the arguments: each one is a source
    sorvane::Application app(qtArgc, argv);
    try {
        sorvane::TMainForm1 window(sorvane::LocateAppFiles(), arguments.sources);
        sorvane::OnTerminationRequest([&window] { window.endOnRequest(); });
        // Ends every event loop, also that of a box waiting for an answer.
        QObject::connect(&window, &sorvane::TMainForm1::readyToEnd, &app, [] { QCoreApplication::exit(0); });
        window.show();
        app.exec();
    } catch (const sorvane::Failure &failure) {
        sorvane::ShowErrorBox(failure.message());
    } catch (const std::exception &error) {
        sorvane::ShowErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        sorvane::ShowErrorBox(QString());
    }
    return 0;
}
