#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

// The program's name on the session bus, its bundle identifier. The copy that
// runs owns it: the login-item launcher looks for it, and a copy started
// while another runs reaches the running one through it. The owner serves
// the desktop's org.freedesktop.Application interface at the path made from
// the name; its Activate shows the owner's current window, as a second start
// of an application does on a Mac.
class ApplicationBusName : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char* kInterface = "org.freedesktop.Application";
    // How long a start waits for the bus, or for the running copy, to answer.
    static constexpr int kAnswerTimeoutMs = 5000;

    enum class Claim {
        owned,    // this copy owns the name and answers on it
        running,  // another copy owns it
        no_bus,   // no session bus: nothing counts as running
    };

    // `activate` runs (on the main thread) when someone asks this copy,
    // once it owns the name, to show itself.
    ApplicationBusName(QDBusConnection bus, QString name, std::function<void()> activate, QObject* parent = nullptr);
    ~ApplicationBusName() override;

    const QString& name() const { return name_; }
    // The object path of the interface: the name with its dots as slashes.
    QString path() const;

    // Serves the interface, then asks the bus for the name and waits for its
    // answer. A bus that answers with an error counts as none.
    Claim claim();
    // Asks the copy that owns the name to show itself and waits for its
    // answer, serving events meanwhile; false with the reason in `error`
    // when it does not answer in time or refuses.
    bool activate_running_copy(QString* error);

public slots:
    // org.freedesktop.Application: show the current window. `platform_data`
    // (a startup notification id, an activation token) is not needed by a
    // window that comes to the front on the program's own request.
    Q_SCRIPTABLE void Activate(const QVariantMap& platform_data);

private:
    QDBusConnection bus_;
    QString name_;
    std::function<void()> activate_;
    bool registered_ = false;
};
