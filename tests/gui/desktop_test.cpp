// The desktop integration on a session bus of the test's own: the run's
// fraction on the program's icon, seen by dbus-monitor during a real run
// and cleared at its end; the notification at the end of a long run nobody
// watched, received by a stand-in notification service; and nothing at all,
// and no complaint, without a bus.

#include "Mainwindow1.h"
#include "appfolder.h"
#include "desktoprun.h"
#include "formatrows.h"
#include "ovalbutton.h"
#include "paths/pathtext.h"
#include "run/batchrun.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace std::chrono_literals;

namespace {

// A session bus that only this test uses; no service can be started on it.
class PrivateBus
{
public:
    PrivateBus()
    {
        // The bus listens on a socket in the same temporary directory that holds this config, so
        // nothing of the bus is left outside m_dir.
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        // The policy lets any connection own any name, which the notification test needs to
        // register its service, and allows eavesdropping, which dbus-monitor needs to see the
        // launcher signals.
        testsupport::WriteBytes(config.toStdString(),
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toUtf8() + "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // --print-address=1 makes the daemon write its address as one line on standard output, and
        // --nofork keeps it as this child process, so kill in the destructor reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        // If no address is printed within ten seconds, address stays empty and SetUpTestSuite
        // fails on that.
        if (m_daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        // The daemon is killed and reaped in the destructor body, before m_dir and its socket are
        // removed.
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

struct LauncherUpdate
{
    QString uri;
    // -1 marks an update whose message carried no double, so a missing fraction cannot pass as 0.
    double progress = -1;
    bool visible = false;
};

// The launcher-entry signals in what dbus-monitor printed.
std::vector<LauncherUpdate> LauncherUpdates(const QByteArray &monitored)
{
    std::vector<LauncherUpdate> updates;
    for (const QByteArray &line : monitored.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("signal ")) {
            // Only a launcher Update header opens a new record; the argument lines that follow it
            // fill that record.
            if (text.contains("interface=com.canonical.Unity.LauncherEntry; member=Update"))
                updates.emplace_back();
            continue;
        }
        // Lines before the first Update header belong to no record and are dropped.
        if (updates.empty())
            continue;
        LauncherUpdate &update = updates.back();
        if (text.startsWith("string \"application://"))
            update.uri = QString::fromUtf8(text.mid(8).chopped(1));
        else if (text.startsWith("variant") && text.contains(" double "))
            update.progress = text.mid(text.lastIndexOf(' ') + 1).toDouble();
        else if (text.startsWith("variant") && text.contains(" boolean "))
            update.visible = text.endsWith("true");
    }
    return updates;
}

// Stands in for the desktop's notification service.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification
    {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout;
    };
    std::vector<Notification> received;

public Q_SLOTS:
    // The unnamed replace-id and actions arguments are ignored; the returned id is the count so
    // far, so the first notification gets 1.
    uint Notify(const QString &application, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int timeout)
    {
        received.push_back({application, icon, summary, body, hints, timeout});
        return uint(received.size());
    }
};

// Only the time and the three counts are set; every other field keeps its default.
BatchReport Report(std::chrono::milliseconds elapsed, int converted, int failed, int stopped = 0)
{
    BatchReport report;
    report.elapsed = elapsed;
    report.converted = converted;
    report.failed = failed;
    report.stopped = stopped;
    return report;
}

class DesktopOnABus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bus = new PrivateBus;
        ASSERT_FALSE(bus->address.isEmpty()) << "dbus-daemon did not start";
        // The program's own connection, made at its first run, goes to this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    // Static, so the capture-less connection lambdas in the tests can reach the one daemon the
    // whole suite shares.
    static PrivateBus *bus;
};

PrivateBus *DesktopOnABus::bus = nullptr;

TEST_F(DesktopOnABus, ARunShowsItsFractionOnTheIconAndClearsItAtTheEnd)
{
    // Started before the window so that no launcher signal of the run goes unseen.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {"--address", bus->address, "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    // The first output of dbus-monitor is taken as the sign that its match rule is in place.
    ASSERT_TRUE(monitor.waitForReadyRead(10000)) << "dbus-monitor did not start";

    testsupport::AppFolder folder;
    QTemporaryDir music;
    for (const char *name : {"a.wav", "b.wav"})
        testsupport::MakeTone(PathFromQt(music.filePath(QString::fromLatin1(name))), 1.0);
    TMainForm1 window(folder.files());
    window.show();
    window.options().C3_01.setItemIndex(Mp3Row);
    window.TakeDroppedFiles({QUrl::fromLocalFile(music.path())});
    QTest::mouseClick(window.findChild<OvalButton *>(QStringLiteral("CButton10")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isRunning(); }, 60000));

    QByteArray monitored;
    // Output arrives in pieces, so all of it is reparsed each time, until the last update has
    // visible false, meaning the clearing signal has come.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        monitored += monitor.readAllStandardOutput();
        const std::vector<LauncherUpdate> updates = LauncherUpdates(monitored);
        return !updates.empty() && !updates.back().visible;
    }, 10000)) << monitored.toStdString();
    monitor.kill();
    monitor.waitForFinished();

    const std::vector<LauncherUpdate> updates = LauncherUpdates(monitored);
    // Three at least: the opening 0, a closing 1 and the clearing update.
    ASSERT_GE(updates.size(), 3u) << monitored.toStdString();
    EXPECT_EQ(updates.front().progress, 0);
    double last = 0;
    // i + 1 < size leaves out the clearing update, whose fraction is not checked.
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        EXPECT_EQ(updates[i].uri, DesktopRun::ApplicationUri);
        EXPECT_TRUE(updates[i].visible);
        EXPECT_GE(updates[i].progress, last) << "the fraction never falls";
        last = updates[i].progress;
    }
    EXPECT_EQ(last, 1) << "the run ends complete";
    EXPECT_EQ(updates.back().uri, DesktopRun::ApplicationUri);
    EXPECT_FALSE(updates.back().visible) << "cleared at the end";
}

TEST_F(DesktopOnABus, OnlyALongRunThatEndsUnseenIsAnnounced)
{
    NotificationService service;
    // The service has its own connection, so calls from DesktopRun travel through the daemon to
    // it.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus->address, QStringLiteral("notification service"));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
    // DesktopRun makes its connection through this function, here to the private bus under its own
    // name.
    DesktopRun desktop([] { return QDBusConnection::connectToBus(bus->address, QStringLiteral("desktop run")); });

    desktop.ended(Report(DesktopRun::LongRun - 1ms, 1, 1), true); // too short to need it
    desktop.ended(Report(DesktopRun::LongRun + 1s, 2, 2), false); // a window of the program was active
    // A run of exactly LongRun counts as long: this is the first one sent, and its single stop
    // shows up in the body.
    desktop.ended(Report(DesktopRun::LongRun, 3, 2, 1), true);
    BatchReport stoppedEarly = Report(DesktopRun::LongRun + 5min, 4, 0);
    stoppedEarly.generalError = GeneralErrorMessage();
    desktop.ended(stoppedEarly, true);
    // Messages on one connection arrive in order: the first two were never sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.received.size() >= 2; }, 10000));
    // Having waited for two, exactly two proves that none of the earlier calls was sent.
    ASSERT_EQ(service.received.size(), 2u);

    const NotificationService::Notification &first = service.received[0];
    EXPECT_EQ(first.application, QStringLiteral("Sorvane! Request"));
    EXPECT_EQ(first.icon, QStringLiteral("sorvane-request"));
    EXPECT_EQ(first.summary, EndText());
    EXPECT_EQ(first.body, QStringLiteral("変換 3 件・失敗 2 件・中止 1 件"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("sorvane-request"));
    EXPECT_EQ(first.timeout, -1);
    // A report with a general error takes that message as its summary in place of EndText, and its
    // body leaves out the stopped count because it is zero.
    EXPECT_EQ(service.received[1].summary, GeneralErrorMessage());
    EXPECT_EQ(service.received[1].body, QStringLiteral("変換 4 件・失敗 0 件"));
}

// Global because a QtMessageHandler is a plain function pointer and cannot capture complaints.
QStringList *Complaints = nullptr;

void KeepComplaint(QtMsgType, const QMessageLogContext &, const QString &message)
{
    Complaints->append(message);
}

TEST(DesktopWithoutABus, ShowsNothingAndSaysNothing)
{
    QStringList complaints;
    Complaints = &complaints;
    // Every Qt message goes into complaints while the handler is installed.
    const QtMessageHandler previous = qInstallMessageHandler(KeepComplaint);
    {
        DesktopRun desktop([] {
            // No bus listens at this path, so every connection attempt fails.
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no bus"));
        });
        desktop.showProgress(0);
        desktop.showProgress(0.5);
        // Long and unseen, this run would be announced if a bus were there.
        desktop.ended(Report(DesktopRun::LongRun + 1s, 1, 1), true);
    }
    // The handler is restored only after the block has destroyed desktop, so messages from its
    // destruction are caught too.
    qInstallMessageHandler(previous);
    Complaints = nullptr;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(u'\n').toStdString();
}

} // namespace

#include "desktop_test.moc"
