#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "core/configuration.h"
#include "gui/configuration_controller.h"
#include "platform/defaults/preferences.h"

// A panel of its own in a window of its own, over settings back at their
// defaults, with a calibrate toggle as the device tab has one.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_settings();
        window.resize(560, 200);
        new QVBoxLayout(&window);
        calibrate_toggle = new QPushButton("Calibrate", &window);
        calibrate_toggle->setCheckable(true);
    }
    void TearDown() override {
        panel.reset();
        reset_settings();
    }

    static void reset_settings() {
        for (const auto& entry : Configuration::DEFAULTS)
            Configuration::_set(std::string(entry.key), platform::Value());
        platform::Preferences::write("information-window-calibration", platform::Value());
    }

    // Loads the panel's view into the window, as the device tab does.
    void load() {
        if (panel) delete panel->panel_view();
        panel = std::make_unique<ConfigurationController>();
        window.layout()->addWidget(panel->panel_view());
        window.layout()->addWidget(calibrate_toggle);
        panel->panel_view()->show();
        window.show();
    }

    template <class T>
    T* outlet(const char* name) {
        T* found = panel->panel_view()->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* field(const char* name) { return outlet<QLineEdit>(name); }
    QSpinBox* stepper(const char* name) { return outlet<QSpinBox>(name); }
    QCheckBox* box(const char* name) { return outlet<QCheckBox>(name); }
    QString shown(const char* name) { return outlet<QLabel>(name)->text(); }

    void type_into(const char* name, const char* text) {
        QLineEdit* target = field(name);
        target->setFocus();
        target->selectAll();
        QTest::keyClicks(target, text);
        QTest::keyClick(target, Qt::Key_Return);
    }
    // Whether a value field looks as it behaves: the window's background
    // while it takes no typing, a field's own background while it does.
    ::testing::AssertionResult looks_as_it_behaves(const char* name) {
        QLineEdit* target = field(name);
        const QPalette style = QApplication::palette(target);
        if (style.color(QPalette::Window) == style.color(QPalette::Base))
            return ::testing::AssertionFailure() << "the style gives fields the window's background";
        const QColor expected = style.color(target->isReadOnly() ? QPalette::Window : QPalette::Base);
        if (target->palette().color(QPalette::Base) == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << name << (target->isReadOnly() ? " is read-only" : " is editable") << " but its background is "
               << target->palette().color(QPalette::Base).name().toStdString();
    }
    void press_calibrate() {
        QTest::mouseClick(calibrate_toggle, Qt::LeftButton);
        panel->handle_calibrate(static_cast<QObject*>(calibrate_toggle));
    }

    QWidget window;
    QPushButton* calibrate_toggle = nullptr;
    std::unique_ptr<ConfigurationController> panel;
};
