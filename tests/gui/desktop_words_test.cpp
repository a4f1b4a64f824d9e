// What the user reads is in this desktop's words ("your computer", the
// keyring), while the string table keeps the system's English texts as keys;
// and the help names the buttons, rules and menu items as they are shown.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <memory>
#include <string>

#include "core/configuration.h"
#include "gui/device_controller.h"
#include "gui/status/status_bar_controller.h"
#include "gui/status/status_item.h"
#include "gui/status/status_menu.h"
#include "gui/status/status_menu_item.h"
#include "lib/localizer.h"
#include "platform/bundle/bundle.h"
#include "platform/notifications/notification_center.h"

namespace {

// The Mac, its keychain: words this desktop has not.
const QRegularExpression kForeignWords(QStringLiteral("\\bMac\\b|keychain"), QRegularExpression::CaseInsensitiveOption);

QString resource(const QString& relative) {
    QFile file(QString::fromStdString(platform::Bundle::main().resources_path()) + "/" + relative);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + relative.toStdString());
    return QString::fromUtf8(file.readAll());
}

QString shown(const QString& text) {
    return QString::fromStdString(_(text.toStdString()));
}

// The texts of the interface file's widgets of those classes, as the loader
// shows them (through the string table); with no class named, every text.
QStringList interface_texts(const QString& name, const QSet<QString>& classes = {}) {
    QXmlStreamReader xml(resource(name + ".ui"));
    QStringList texts;
    QStringList widget_classes;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget"))
            widget_classes << xml.attributes().value("class").toString();
        if (xml.isEndElement() && xml.name() == QLatin1String("widget")) widget_classes.removeLast();
        if (xml.isStartElement() &&
            (xml.name() == QLatin1String("property") || xml.name() == QLatin1String("attribute")))
            property = xml.attributes().value("name").toString();
        const bool shown_property = property == "text" || property == "title" || property == "windowTitle";
        if (xml.isStartElement() && xml.name() == QLatin1String("string") && shown_property &&
            (classes.isEmpty() || (!widget_classes.isEmpty() && classes.contains(widget_classes.last())))) {
            const QString text = xml.readElementText();
            if (!text.isEmpty()) texts << shown(text);
        }
    }
    return texts;
}

// The status menu's titles in each program state.
QStringList status_menu_titles() {
    for (const auto& entry : Configuration::DEFAULTS) Configuration::_set(std::string(entry.key), platform::Value());
    Configuration::set_lock_on_signal(true);
    StatusBarController controller(QDBusConnection(QStringLiteral("no-session-bus")));
    QStringList titles;
    auto read = [&] {
        for (QAction* action : controller.item().menu()->actions())
            if (!action->isSeparator()) titles << QString::fromStdString(StatusMenuItem::shown_title(*action));
    };
    read();
    for (const std::string* name :
         {&DeviceController::DidStartWaitingForDeviceNotification, &DeviceController::DidPairWithDeviceNotification,
          &DeviceController::DidStartWorkingNotification}) {
        platform::NotificationCenter::default_center().post(*name);
        read();
    }
    for (const auto& entry : Configuration::DEFAULTS) Configuration::_set(std::string(entry.key), platform::Value());
    return titles;
}

// The texts the decision machine shows keep the system's English texts as
// keys; the table gives what the user reads here.
TEST(DesktopWords, TheDecisionMachinesMessagesSayYourComputer) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tarnwick failed to lock your Mac", "Tarnwick failed to lock your computer"},
        {"Tarnwick force unlocked your Mac", "Tarnwick force unlocked your computer"},
        {"Tarnwick failed to unlock your Mac", "Tarnwick failed to unlock your computer"},
        {"Your device is too far. Your Mac will be locked. Click to disable.",
         "Your device is too far. Your computer will be locked. Click to disable."},
        {"The keychain could not be unlocked.", "The keyring could not be unlocked."},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(_(key), text);
}

TEST(DesktopWords, NoTextTheUserSeesNamesTheMacOrItsKeychain) {
    const QJsonObject table = QJsonDocument::fromJson(resource("en.lproj/Localizable.json").toUtf8()).object();
    ASSERT_FALSE(table.isEmpty());
    for (auto entry = table.begin(); entry != table.end(); ++entry)
        EXPECT_FALSE(entry.value().toString().contains(kForeignWords)) << entry.key().toStdString();
    for (const QString name :
         {"Window", "Device", "Configuration", "Password", "WorkingView", "InformationWindow", "UserNotification"})
        for (const QString& text : interface_texts(name))
            EXPECT_FALSE(text.contains(kForeignWords)) << name.toStdString() << ": " << text.toStdString();
    for (const QString guide : {"help.html", "calibration.html"})
        EXPECT_FALSE(resource(guide).contains(kForeignWords)) << guide.toStdString();
}

// Every word in bold in the help is a button, a rule or a menu item as the
// windows and the menu show it, and the help names each toggle and rule of
// the phone's tab.
TEST(DesktopWords, TheHelpNamesButtonsRulesAndMenuItemsAsTheyAreShown) {
    const QStringList buttons = interface_texts("Device", {"QPushButton", "ToggleButton"});
    const QStringList rules = interface_texts("Configuration", {"QCheckBox"});
    const QStringList menu = status_menu_titles();
    ASSERT_FALSE(buttons.isEmpty());
    ASSERT_EQ(rules.size(), 3);
    ASSERT_TRUE(menu.contains(shown("Turn On")));

    const QString help = resource("help.html");
    QStringList named;
    auto bold = QRegularExpression(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption)
                    .globalMatch(help);
    while (bold.hasNext()) named << bold.next().captured(1).simplified();
    ASSERT_FALSE(named.isEmpty());
    for (const QString& name : named)
        EXPECT_TRUE(buttons.contains(name) || rules.contains(name) || menu.contains(name))
            << "the help names \"" << name.toStdString() << "\", which nothing shows";
    for (const QString& control : buttons + rules) {
        if (control == shown("Help")) continue;  // the button that opens this very text
        EXPECT_TRUE(named.contains(control)) << "the help does not name \"" << control.toStdString() << "\"";
    }
}

}  // namespace
