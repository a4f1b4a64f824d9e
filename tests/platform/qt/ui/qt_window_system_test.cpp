/*
 * Tests a Qt window system that builds windows from Qt Designer interface files, looked up by name
 * in a folder or in the main bundle. Before each test the fixture writes one small panel interface
 * into a temporary directory, and the system is created to read from that directory. Most tests
 * load that panel and check one behaviour of the window: its outlets and style, its level and
 * background, its bottom-up frame coordinates, how mouse presses reach its handler, and when its
 * widget is deleted. Teardown flushes deferred deletes, so that widgets released by a test are
 * destroyed before the next one starts.
 */
#include "platform/qt/ui/qt_window_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>

#include "platform/qt/ui/qt_window.h"
#include "tests/support/temporary_bundle.h"
#include "tests/support/widget_events.h"

namespace {

// A 240 by 60 widget named Panel, with a custom "frameless" property (stdset="0") and one QLabel
// outlet named "label" whose text is "start"; the tests check these values after loading.
const char* const kPanelUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Panel</class>
 <widget class="QWidget" name="Panel">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>60</height></rect></property>
  <property name="frameless" stdset="0"><bool>true</bool></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="label"><property name="text"><string>start</string></property></widget></item>
  </layout>
 </widget>
</ui>
)";

using testing_support::flush_deferred_deletes;
using testing_support::press;

// Moves each property animation under the widget to its end, so that a fade finishes and runs its
// completion at once instead of after real time.
void finish_fades(QWidget* widget) {
    for (auto* animation : widget->findChildren<QPropertyAnimation*>())
        animation->setCurrentTime(animation->duration());
}

class QtWindowSystemTest : public ::testing::Test {
protected:
    // The file is written before any test loads it; a directory that can't be created or written
    // stops the test here.
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        QFile file(directory.filePath("Panel.ui"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPanelUi);
    }
    void TearDown() override { flush_deferred_deletes(); }

    // The cast gives access to widget(); a missing file gives a null pointer, which stays null
    // after the cast.
    std::shared_ptr<platform::QtWindow> load() {
        return std::static_pointer_cast<platform::QtWindow>(system.load_window("Panel"));
    }

    // The directory is declared before the system on purpose: members are built in declaration
    // order, and the system's initializer reads the directory's path.
    QTemporaryDir directory;
    platform::QtWindowSystem system{directory.path().toStdString()};
};

TEST_F(QtWindowSystemTest, LoadsAWindowByNameWithItsOutletsAndStyle) {
    auto window = load();
    ASSERT_NE(window, nullptr);
    QWidget* widget = window->widget();
    EXPECT_TRUE(widget->isWindow());
    // The "frameless" property in the interface file becomes the frameless window flag.
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window->visible());
    // The frame size comes from the 240 by 60 geometry rect in kPanelUi.
    EXPECT_EQ(window->frame_size().width, 240);
    EXPECT_EQ(window->frame_size().height, 60);
    EXPECT_EQ(window->outlet_text("label"), "start");
    window->set_outlet_text("label", "two\nlines");
    EXPECT_EQ(widget->findChild<QLabel*>("label")->text(), QString("two\nlines"));
    // An outlet name with no matching widget reads as an empty string.
    EXPECT_EQ(window->outlet_text("missing"), "");
}

TEST_F(QtWindowSystemTest, AMissingInterfaceFileGivesNoWindow) {
    EXPECT_EQ(system.load_window("Nothing"), nullptr);
}

TEST_F(QtWindowSystemTest, WithoutAFolderInterfaceFilesComeFromTheMainBundle) {
    testing_support::TemporaryBundle bundle;
    bundle.write("Resources/Panel.ui", kPanelUi);
    testing_support::ScopedMainBundle main(bundle.path());
    // Built with no folder, the system reads Resources/Panel.ui from the bundle installed just
    // above.
    platform::QtWindowSystem from_bundle;
    auto window = from_bundle.load_window("Panel");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->outlet_text("label"), "start");
    EXPECT_EQ(from_bundle.load_window("Nothing"), nullptr);
}

TEST_F(QtWindowSystemTest, FloatsWithAClearBackground) {
    auto window = load();
    window->set_floating_level();
    window->set_clear_background();
    EXPECT_TRUE(window->floating());
    EXPECT_TRUE(window->clear_background());
    EXPECT_TRUE(window->widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->widget()->testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(QtWindowSystemTest, TheScreenIsQtsPrimaryScreenAndThePanelIsTheGapAboveItsAvailableArea) {
    auto* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(system.main_screen_size().width, screen->geometry().width());
    EXPECT_EQ(system.main_screen_size().height, screen->geometry().height());
    // For example, with a geometry top of 0 and an available top of 25, the thickness is 25.
    EXPECT_EQ(system.status_bar_thickness(), screen->availableGeometry().top() - screen->geometry().top());
}

// Origins are measured from the bottom of the screen. With a screen height of 1080, the origin y
// is 1080 - 70 = 1010, and the Qt top is 1080 - 1010 - 60 = 10.
TEST_F(QtWindowSystemTest, FrameOriginsCountUpwardsFromTheBottomOfTheScreen) {
    auto window = load();
    double height = system.main_screen_size().height;
    window->set_frame_origin({100, height - 60 - 10});
    EXPECT_EQ(window->widget()->x(), 100);
    EXPECT_EQ(window->widget()->y(), 10);
    EXPECT_EQ(window->frame_origin().x, 100);
    EXPECT_EQ(window->frame_origin().y, height - 70);
}

// A press on the label child counts too. After close, presses no longer reach the handler.
TEST_F(QtWindowSystemTest, MousePressesAnywhereGoToTheClickHandlerOnly) {
    auto window = load();
    int clicks = 0;
    window->set_mouse_down_handler([&] { ++clicks; });
    window->show();
    press(window->widget());
    press(window->widget()->findChild<QLabel*>("label"));
    EXPECT_EQ(clicks, 2);
    window->close();
    press(window->widget());
    EXPECT_EQ(clicks, 2);
}

TEST_F(QtWindowSystemTest, AClickHandlerMayDropItsWindow) {
    auto window = load();
    window->show();
    // The QPointer follows the widget's destruction without keeping it alive. It is checked only
    // after the deferred deletes are flushed.
    QPointer<QWidget> widget = window->widget();
    window->set_mouse_down_handler([&] { window.reset(); });
    press(widget);
    EXPECT_EQ(window, nullptr);
    flush_deferred_deletes();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(QtWindowSystemTest, AClosedWindowFadesToItsEndThenGoes) {
    auto window = load();
    window->show();
    QPointer<QWidget> widget = window->widget();
    int completions = 0;
    window->animate_alpha(0.0, 0.3, [&] { ++completions; });
    auto* animation = widget->findChild<QPropertyAnimation*>();
    ASSERT_NE(animation, nullptr);
    // The fade length is given in seconds and the animation counts milliseconds: 0.3 becomes 300.
    EXPECT_EQ(animation->duration(), 300);
    window->close();
    EXPECT_TRUE(window->closed());
    window.reset();
    flush_deferred_deletes();
    // Once closed and released, the widget survives a flush while its fade still runs. It is
    // deleted only after the fade ends and its completion has run once.
    ASSERT_FALSE(widget.isNull());  // still fading
    finish_fades(widget);
    EXPECT_EQ(completions, 1);
    flush_deferred_deletes();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(QtWindowSystemTest, ActivationRaisesTheApplicationsNormalWindows) {
    QWidget main_window;
    main_window.show();
    // A tool window is made active first, so the test can see activation move to the normal
    // window.
    QWidget palette(nullptr, Qt::Tool);
    palette.show();
    palette.activateWindow();
    QCoreApplication::processEvents();  // the window system answers requests through the event queue
    ASSERT_EQ(QApplication::activeWindow(), &palette);
    system.activate_ignoring_other_apps(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &main_window);
}

}  // namespace
