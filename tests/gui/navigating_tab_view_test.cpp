/*
 * Tests for NavigatingTabView, a tab view that fills a plain window and finds its pages by the
 * string each carries under IdentifierProperty. Each test registers a size and sometimes a window
 * title per identifier, selects pages by identifier, and checks the current index, the tab view's
 * geometry, the window's size, title and frame corner. Later tests give a page a view through
 * setView_forTabViewItem, check that the window follows that view's minimum size as it changes,
 * and check who owns a view after it is replaced.
 */
#include "gui/views/navigating_tab_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "tests/support/widget_events.h"

namespace {

// A window whose whole content is a tab view with two identified pages, as
// the main window has.
class NavigatingTabViewTest : public ::testing::Test {
protected:
    // The title starts as "Before" so tests can tell whether a selection changed it; the window is
    // shown and exposed first so that its frame geometry is real when tests read it.
    NavigatingTabViewTest() {
        window.setWindowTitle("Before");
        tabs = new NavigatingTabView(&window);
        // Pages take indices in the order they are added: "LIST" is 0 and "DEVICE" is 1.
        for (const char* identifier : {"LIST", "DEVICE"}) {
            auto* page = new QWidget;
            page->setProperty(NavigatingTabView::IdentifierProperty, QString(identifier));
            tabs->addTab(page, identifier);
        }
        window.move(300, 200);
        window.resize(100, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The window owns the tab view as its child; `tabs` is a plain pointer that goes away with the
    // window.
    QWidget window;
    NavigatingTabView* tabs = nullptr;
};

TEST_F(NavigatingTabViewTest, StartsWithNothingRegisteredAndShowsNoTabBar) {
    EXPECT_TRUE(tabs->title_identifiers().empty());
    EXPECT_TRUE(tabs->sizes_identifiers().empty());
    EXPECT_FALSE(tabs->tabBar()->isVisible());
}

// A third page added with the duplicate identifier "LIST" lands at index 2, yet the lookup still
// returns index 0, so the first match wins.
TEST_F(NavigatingTabViewTest, FindsTheFirstItemWithTheIdentifierOrNone) {
    EXPECT_EQ(tabs->tabViewItemWithIdentifier("LIST"), tabs->widget(0));
    EXPECT_EQ(tabs->tabViewItemWithIdentifier("DEVICE"), tabs->widget(1));
    EXPECT_EQ(tabs->tabViewItemWithIdentifier("OTHER"), nullptr);
    EXPECT_EQ(tabs->tabViewItemWithIdentifier(""), nullptr);
    auto* second = new QWidget;
    second->setProperty(NavigatingTabView::IdentifierProperty, QString("LIST"));
    tabs->addTab(second, "again");
    EXPECT_EQ(tabs->tabViewItemWithIdentifier("LIST"), tabs->widget(0));
}

TEST_F(NavigatingTabViewTest, SelectingGivesTheRegisteredSizeAndTitleAndKeepsTheTopLeftCorner) {
    tabs->setWindowTitle_forIdentifier("List title", "LIST");
    tabs->setSize_forIdentifier(QSize(365, 298), "LIST");
    tabs->setWindowTitle_forIdentifier("Device title", "DEVICE");
    tabs->setSize_forIdentifier(QSize(442, 160), "DEVICE");
    // The corner is taken before any selection, so every step checks that a resize keeps the
    // frame's top-left corner fixed.
    const QPoint corner = window.frameGeometry().topLeft();
    struct Step {
        const char* identifier;
        QSize size;
        const char* title;
        int index;
    };
    // The order DEVICE, LIST, DEVICE makes each size applied coming from the other size, growing
    // and shrinking both ways.
    for (const Step& step : {Step{"DEVICE", {442, 160}, "Device title", 1}, Step{"LIST", {365, 298}, "List title", 0},
                             Step{"DEVICE", {442, 160}, "Device title", 1}}) {
        SCOPED_TRACE(step.identifier);
        tabs->selectTabViewItemWithIdentifier(step.identifier);
        EXPECT_EQ(tabs->currentIndex(), step.index);
        EXPECT_EQ(tabs->geometry(), QRect(QPoint(0, 0), step.size));
        EXPECT_EQ(window.size(), step.size);
        EXPECT_EQ(window.frameGeometry().topLeft(), corner);
        EXPECT_EQ(window.windowTitle(), step.title);
    }
}

// Each identifier keeps one size and one title, and the last call wins.
TEST_F(NavigatingTabViewTest, ALaterRegistrationReplacesTheEarlierOne) {
    tabs->setSize_forIdentifier(QSize(200, 100), "LIST");
    tabs->setSize_forIdentifier(QSize(365, 298), "LIST");
    tabs->setWindowTitle_forIdentifier("Old", "LIST");
    tabs->setWindowTitle_forIdentifier("New", "LIST");
    EXPECT_EQ(tabs->sizes_identifiers().size(), 1u);
    EXPECT_EQ(tabs->sizes_identifiers().at("LIST"), QSize(365, 298));
    tabs->selectTabViewItemWithIdentifier("LIST");
    EXPECT_EQ(window.size(), QSize(365, 298));
    EXPECT_EQ(window.windowTitle(), "New");
}

// The content's minimum of 500x120 meets the registered 442x160: width takes max(442, 500) = 500
// and height max(160, 120) = 160, giving 500x160. The stored size stays 442x160, and LIST still
// gets exactly its own 365x298.
TEST_F(NavigatingTabViewTest, ATabWhoseContentNeedsMoreRoomGetsItsMinimumSize) {
    QWidget* item = tabs->tabViewItemWithIdentifier("DEVICE");
    auto* content = new QLabel("content");
    content->setMinimumSize(500, 120);
    NavigatingTabView::setView_forTabViewItem(content, item);
    tabs->setSize_forIdentifier(QSize(442, 160), "DEVICE");
    tabs->setSize_forIdentifier(QSize(365, 298), "LIST");
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    EXPECT_EQ(window.size(), QSize(500, 160));
    EXPECT_EQ(tabs->sizes_identifiers().at("DEVICE"), QSize(442, 160));
    tabs->selectTabViewItemWithIdentifier("LIST");
    EXPECT_EQ(window.size(), QSize(365, 298));
}

// A view hidden or shown in the selected tab fits the window again, as the
// selection did; a tab not shown leaves the window alone.
TEST_F(NavigatingTabViewTest, TheWindowFollowsTheSelectedTabsContent) {
    auto* content = new QWidget;
    auto* wide = new QLabel("wide", content);
    wide->setMinimumSize(500, 120);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wide);
    // Hiding `wide` before the selection lets the first DEVICE selection give exactly the
    // registered 442x160.
    wide->hide();
    NavigatingTabView::setView_forTabViewItem(content, tabs->tabViewItemWithIdentifier("DEVICE"));
    tabs->setSize_forIdentifier(QSize(442, 160), "DEVICE");
    tabs->setSize_forIdentifier(QSize(365, 298), "LIST");
    const QPoint corner = window.frameGeometry().topLeft();
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    ASSERT_EQ(window.size(), QSize(442, 160));
    struct Step {
        bool shown;
        QSize size;
    };
    // Showing `wide` raises the content's minimum width to 500, so the window grows to 500x160;
    // hiding it brings back 442x160.
    for (const Step& step : {Step{true, {500, 160}}, Step{false, {442, 160}}, Step{true, {500, 160}}}) {
        SCOPED_TRACE(step.shown ? "shown" : "hidden");
        wide->setVisible(step.shown);
        testing_support::settle_layouts();
        EXPECT_EQ(window.size(), step.size);
        EXPECT_EQ(tabs->geometry(), QRect(QPoint(0, 0), step.size));
        EXPECT_EQ(window.frameGeometry().topLeft(), corner);
    }
    // With LIST selected, hiding `wide` on the unselected DEVICE page leaves LIST's 365x298
    // untouched.
    tabs->selectTabViewItemWithIdentifier("LIST");
    wide->hide();
    testing_support::settle_layouts();
    EXPECT_EQ(window.size(), QSize(365, 298));

    // A hidden window is fitted when it shows again.
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    window.hide();
    wide->show();
    testing_support::settle_layouts();
    window.show();
    EXPECT_EQ(window.size(), QSize(500, 160));
}

// Only a size is registered for DEVICE, so the selection resizes and switches the page but keeps
// "Before".
TEST_F(NavigatingTabViewTest, ASizeWithoutATitleKeepsTheWindowsTitle) {
    tabs->setSize_forIdentifier(QSize(442, 160), "DEVICE");
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    EXPECT_EQ(window.windowTitle(), "Before");
    EXPECT_EQ(window.size(), QSize(442, 160));
    EXPECT_EQ(tabs->currentIndex(), 1);
}

// The unknown identifier leaves DEVICE, index 1, from the previous selection, and the title
// unchanged.
TEST_F(NavigatingTabViewTest, AnUnknownIdentifierSelectsNothing) {
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    tabs->selectTabViewItemWithIdentifier("OTHER");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(window.windowTitle(), "Before");
}

// `first` is owned by its unique_ptr, so after replacement it is unparented and hidden rather than
// deleted by the page. The unique_ptr frees it at the end of the test. `second` is a QPointer that
// the page adopts, and it is shown only once its page is selected.
TEST_F(NavigatingTabViewTest, AnItemsViewIsReplacedAndTheOldOneLeftToItsOwner) {
    QWidget* item = tabs->tabViewItemWithIdentifier("DEVICE");
    auto first = std::make_unique<QLabel>("first");
    NavigatingTabView::setView_forTabViewItem(first.get(), item);
    EXPECT_EQ(first->parentWidget(), item);
    QPointer<QLabel> second = new QLabel("second");
    NavigatingTabView::setView_forTabViewItem(second, item);
    EXPECT_EQ(second->parentWidget(), item);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_FALSE(first->isVisible());
    tabs->selectTabViewItemWithIdentifier("DEVICE");
    EXPECT_TRUE(second->isVisible());
}

}  // namespace
