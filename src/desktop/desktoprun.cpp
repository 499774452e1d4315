/*
 * Shows a batch run on the desktop over D-Bus, with the connection made by the given function on
 * first use. showProgress sends a launcher-entry Update signal only when the whole percentage
 * changes. ended hides that progress and, for a long run nobody watched, posts a freedesktop
 * notification.
 */
#include "desktoprun.h"

#include "application.h"
#include "run/batchrun.h"
#include "run/runprogress.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace sorvane {
namespace {

const QString LauncherEntryPath = QStringLiteral("/com/canonical/unity/launcherentry/sorvane_request");
const QString LauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString DesktopEntryName = QStringLiteral("sorvane-request");

} // namespace

DesktopRun::DesktopRun(std::function<QDBusConnection()> bus) : m_connect(std::move(bus))
{
}

// Connects on first use, so a program that never runs a batch never touches the bus.
QDBusConnection &DesktopRun::bus()
{
    if (!m_bus)
        m_bus = m_connect();
    return *m_bus;
}

void DesktopRun::showProgress(double fraction)
{
    const int percent = WholePercent(fraction);
    // A fraction that rounds to the same whole percentage as the last one sent sends nothing, so
    // frequent calls cost no bus traffic.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    sendProgress(percent / 100.0, true);
}

void DesktopRun::ended(const BatchReport &report, bool unseen)
{
    // Cleared so that the next run's first fraction is sent even if it matches the last one shown.
    m_shownPercent = -1;
    sendProgress(1, false);
    // A notification only when no window was active, the run took at least LongRun (30 s) and the
    // bus is connected.
    if (!unseen || report.elapsed < LongRun || !bus().isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                         NotificationsService, QStringLiteral("Notify"));
    // Notify's arguments in order: app name, 0 to ask for a new notification rather than replace
    // one, icon, summary, body, no actions, hints naming the desktop entry, and -1 for the
    // server's own timeout.
    notify << ApplicationTitle << 0u << DesktopEntryName << EndSummary(report) << EndCounts(report) << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), DesktopEntryName}} << -1;
    bus().send(notify); // no answer awaited: a desktop without notifications ignores it
}

void DesktopRun::sendProgress(double fraction, bool visible)
{
    if (!bus().isConnected())
        return;
    // The signal carries the desktop entry's URI and the progress and progress-visible properties;
    // sending false for visible takes the bar off the icon.
    QDBusMessage update = QDBusMessage::createSignal(LauncherEntryPath, LauncherEntryInterface, QStringLiteral("Update"));
    update << ApplicationUri
           << QVariantMap{{QStringLiteral("progress"), fraction}, {QStringLiteral("progress-visible"), visible}};
    bus().send(update);
}

} // namespace sorvane
