/*
 * Tests loading an interface file from a temporary bundle's Resources. The loader builds the app's
 * own widget classes by name and passes every text through the development region's string table.
 * It connects each control's "action" property to the slot of that name on a controller object,
 * which receives the control as its argument. The fixture writes the bundle, makes it the main
 * bundle, then loads "Panel" with a Recorder as controller. InterfaceLoader::outlet finds a named
 * child of the expected class and throws when the name is missing or the class differs.
 */
#include "gui/interface_loader.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "gui/views/label_with_link.h"
#include "gui/views/stepper.h"
#include "platform/runtime/clock.h"
#include "tests/gui/widget_checks.h"
#include "tests/support/temporary_bundle.h"

namespace {

// Four controls carry the action pressed_it as a dynamic property (stdset="0"), while the link and
// the plain label carry none. The customwidgets section gives Stepper and LabelWithLink their base
// classes and headers.
const char* const kPanelUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QWidget" name="Panel">
  <property name="windowTitle"><string>Settings</string></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QPushButton" name="button">
    <property name="text"><string>Quit</string></property>
    <property name="action" stdset="0"><string>pressed_it</string></property>
   </widget></item>
   <item><widget class="QCheckBox" name="box">
    <property name="action" stdset="0"><string>pressed_it</string></property>
   </widget></item>
   <item><widget class="QLineEdit" name="field">
    <property name="action" stdset="0"><string>pressed_it</string></property>
   </widget></item>
   <item><widget class="Stepper" name="stepper">
    <property name="action" stdset="0"><string>pressed_it</string></property>
   </widget></item>
   <item><widget class="LabelWithLink" name="link">
    <property name="text"><string>Ideas</string></property>
    <property name="link"><string>https://example.org/ideas</string></property>
   </widget></item>
   <item><widget class="QLabel" name="plain"><property name="text"><string>Quit</string></property></widget></item>
  </layout>
 </widget>
 <customwidgets>
  <customwidget><class>Stepper</class><extends>QSpinBox</extends><header>gui/views/stepper.h</header></customwidget>
  <customwidget><class>LabelWithLink</class><extends>QLabel</extends><header>gui/views/label_with_link.h</header></customwidget>
 </customwidgets>
</ui>
)";

// A controller with one action that records who sent it.
class Recorder : public QObject {
    Q_OBJECT
public:
    // The slot appends each sender in call order, so the tests can check both which controls fired
    // and in what sequence.
    QList<QObject*> senders;
    // When set, the slot throws after recording the sender, so the test can see the call happened
    // and still observe how the throw is reported.
    bool fail = false;

public slots:
    void pressed_it(QObject* sender) {
        senders << sender;
        if (fail) throw std::runtime_error("action failed");
    }
};

class InterfaceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The development region en selects the en.lproj string table written below.
        bundle.write("Info.plist",
                     "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Test</string>"
                     "<key>CFBundleDevelopmentRegion</key><string>en</string></dict></plist>");
        bundle.write("Resources/Panel.ui", kPanelUi);
        bundle.write("Resources/en.lproj/Localizable.json", R"({"Quit": "Beenden", "Settings": "Einstellungen"})");
        // The main bundle override is held for the fixture's lifetime, so it covers both the load
        // in SetUp and any load done inside a test.
        main = std::make_unique<testing_support::ScopedMainBundle>(bundle.path());
        // load hands back a raw widget that the fixture then owns. panel is declared after
        // recorder, so it is destroyed first, and no control outlives the controller it calls.
        panel.reset(InterfaceLoader::load("Panel", &recorder));
    }
    // The reporter set in the throwing test captures a local vector by reference, so it is reset
    // here before that vector goes away.
    void TearDown() override { platform::set_exception_reporter(nullptr); }

    testing_support::TemporaryBundle bundle;
    std::unique_ptr<testing_support::ScopedMainBundle> main;
    Recorder recorder;
    std::unique_ptr<QWidget> panel;
};

TEST_F(InterfaceLoaderTest, MakesOurOwnViewsByClassNameWithTheirProperties) {
    ASSERT_NE(panel, nullptr);
    // A loaded interface starts hidden, and each test shows it before clicking.
    EXPECT_FALSE(panel->isVisible());
    auto* link = InterfaceLoader::outlet<LabelWithLink>(panel.get(), "link");
    EXPECT_EQ(link->link(), QString("https://example.org/ideas"));
    EXPECT_NE(qobject_cast<Stepper*>(InterfaceLoader::outlet<QSpinBox>(panel.get(), "stepper")), nullptr);
}

TEST_F(InterfaceLoaderTest, ShowsEveryTextThroughTheStringTable) {
    EXPECT_EQ(panel->windowTitle(), QString("Einstellungen"));
    EXPECT_EQ(InterfaceLoader::outlet<QPushButton>(panel.get(), "button")->text(), QString("Beenden"));
    // The plain label has no action, yet its text "Quit" is still translated, just like the
    // button's.
    EXPECT_EQ(InterfaceLoader::outlet<QLabel>(panel.get(), "plain")->text(), QString("Beenden"));
}

// Each kind fires its action a different way: a click, a check, Return in the field after typing,
// and stepUp on the stepper. The expected list follows that order.
TEST_F(InterfaceLoaderTest, EachKindOfControlSendsItsActionWithItselfAsSender) {
    auto* button = InterfaceLoader::outlet<QPushButton>(panel.get(), "button");
    auto* box = InterfaceLoader::outlet<QCheckBox>(panel.get(), "box");
    auto* field = InterfaceLoader::outlet<QLineEdit>(panel.get(), "field");
    auto* stepper = InterfaceLoader::outlet<QSpinBox>(panel.get(), "stepper");
    panel->show();
    QTest::mouseClick(button, Qt::LeftButton);
    gui_test::click_check_box(box);
    field->setFocus();
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    stepper->stepUp();
    EXPECT_EQ(recorder.senders, (QList<QObject*>{button, box, field, stepper}));
}

TEST_F(InterfaceLoaderTest, WhatAnActionThrowsIsReportedAndStopsThere) {
    std::vector<std::string> lines;
    platform::set_exception_reporter([&](const std::string& line) { lines.push_back(line); });
    recorder.fail = true;
    panel->show();
    QTest::mouseClick(InterfaceLoader::outlet<QPushButton>(panel.get(), "button"), Qt::LeftButton);
    // Exactly one reported line means the throw does not escape the click and is reported once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("action failed"), std::string::npos) << lines[0];
}

TEST_F(InterfaceLoaderTest, FaultsOfTheInterfaceFileAreRefused) {
    QObject no_actions;
    // A controller without a pressed_it slot is refused at load time, as is an interface name with
    // no file.
    EXPECT_THROW(InterfaceLoader::load("Panel", &no_actions), std::runtime_error);
    EXPECT_THROW(InterfaceLoader::load("Missing", &recorder), std::runtime_error);
    EXPECT_THROW(InterfaceLoader::outlet<QLineEdit>(panel.get(), "nothing"), std::runtime_error);
    // An outlet of another class than the controller expects.
    EXPECT_THROW(InterfaceLoader::outlet<QLineEdit>(panel.get(), "button"), std::runtime_error);
}

TEST_F(InterfaceLoaderTest, WithoutAControllerNothingIsWired) {
    // With a null controller the panel still loads, and clicking the button reaches no Recorder.
    std::unique_ptr<QWidget> bare(InterfaceLoader::load("Panel", nullptr));
    bare->show();
    QTest::mouseClick(InterfaceLoader::outlet<QPushButton>(bare.get(), "button"), Qt::LeftButton);
    EXPECT_TRUE(recorder.senders.isEmpty());
}

}  // namespace

#include "interface_loader_test.moc"
