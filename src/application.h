#pragma once

#include <QApplication>

#include <filesystem>
#include <vector>

namespace sorvane {

// The program's name: its windows' and message boxes' title.
inline const QString ApplicationTitle = QStringLiteral("Sorvane! Request");

// The program's command line. Every argument is a source path, kept as the
// bytes given, whatever it looks like (Qt's own options included); only
// "--help" and "--version" are options, and a "--" ends them.
struct StartArguments
{
    bool help = false;
    bool version = false;
    std::vector<std::filesystem::path> sources;
};
StartArguments ParseStartArguments(int argc, char **argv);

// Before QApplication: Qt connects to the session bus while it sets up, and
// where no bus is named the bus library starts one of its own (dbus-launch),
// which blocks for seconds and outlives the program. So only a bus that is
// named (DBUS_SESSION_BUS_ADDRESS) or the user's own ($XDG_RUNTIME_DIR/bus)
// is ever used; without either the desktop integration stays silent.
void UseOnlyANamedSessionBus();

// Built before QApplication, released once it stands: meanwhile Qt's fatal
// message (no display could be opened, no platform plugin works) ends the
// program with a plain message on standard error and exit status 1, instead
// of abort() and a core dump.
class StartFailureGuard
{
protected:
    StartFailureGuard();
    void release();
};

// The program's application object: a failure that escapes an event handler
// is shown in the error box and the program goes on.
class Application : private StartFailureGuard, public QApplication
{
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void showLater(const QString &message);
};

// The error box: stop icon, the program's title, the message with its final ".".
void ShowErrorBox(const QString &message, QWidget *parent = nullptr);

} // namespace sorvane
