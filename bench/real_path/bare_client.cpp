// The floor of the real-path benchmark: a QtDBus program that receives
// BlueZ's PropertiesChanged signals exactly as the program's BlueZ central
// subscribes to them (sender org.bluez, any path, a slot taking the message)
// and only counts them. Each line on standard input makes it write
// "received COUNT", the signals so far; it ends when standard input closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>

class Counter : public QObject {
    Q_OBJECT

public:
    qint64 count = 0;

public slots:
    void on_signal(const QDBusMessage& message) {
        // Reading the interface argument, as any receiver must to know what changed.
        if (!message.arguments().isEmpty()) ++count;
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bare_client: no bus at DBUS_SYSTEM_BUS_ADDRESS\n");
        return 1;
    }
    Counter counter;
    if (!bus.connect("org.bluez", QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged", &counter,
                     SLOT(on_signal(QDBusMessage)))) {
        std::fprintf(stderr, "bare_client: cannot subscribe: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("subscribed\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QCoreApplication::quit();
            return;
        }
        std::printf("received %lld\n", static_cast<long long>(counter.count));
        std::fflush(stdout);
    });
    return application.exec();
}

#include "bare_client.moc"
