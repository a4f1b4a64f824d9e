#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <vector>

namespace testing_support {

// Counts one D-Bus signal (from any sender) on one object path, and keeps
// the arguments of each.
class DBusSignalCounter : public QObject {
    Q_OBJECT
public:
    DBusSignalCounter(QDBusConnection connection, const QString& path, const QString& interface, const QString& name);
    ~DBusSignalCounter() override;

    int count() const { return static_cast<int>(received_.size()); }
    const std::vector<QDBusMessage>& received() const { return received_; }

private slots:
    void on_signal(const QDBusMessage& message);

private:
    QDBusConnection connection_;
    QString path_;
    QString interface_;
    QString name_;
    std::vector<QDBusMessage> received_;
};

}  // namespace testing_support
