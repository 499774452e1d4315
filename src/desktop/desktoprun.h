#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace sorvane {

struct BatchReport;

// What the desktop shows of a batch run, through the session bus: the run's
// fraction on the program's icon in the task bar or dock while it goes (the
// launcher-entry signal that task bars and docks read), and after a long run
// that ended unseen, a notification. Without a session bus nothing shows and
// nothing fails.
class DesktopRun
{
public:
    // How task bars and docks know the program: its desktop entry.
    static inline const QString ApplicationUri = QStringLiteral("application://sorvane-request.desktop");
    // A run at least this long is announced when it ends unseen.
    static constexpr std::chrono::seconds LongRun{30};

    // `bus` gives the connection when it is first needed.
    explicit DesktopRun(std::function<QDBusConnection()> bus = &QDBusConnection::sessionBus);

    // Shows the run's fraction (0 to 1) on the icon; sent when its whole percentage changes.
    void showProgress(double fraction);
    // Takes the fraction off the icon; tells the run's end in a notification
    // when the run was long and `unseen` (none of the program's windows active).
    void ended(const BatchReport &report, bool unseen);

private:
    void sendProgress(double fraction, bool visible);
    QDBusConnection &bus();

    std::function<QDBusConnection()> m_connect;
    std::optional<QDBusConnection> m_bus;
    int m_shownPercent = -1;
};

} // namespace sorvane
