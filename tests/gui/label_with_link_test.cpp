/*
 * Tests a label that acts as a link. It shows a pointing-hand cursor and underlines itself while
 * hovered, keeping its other font attributes. It opens its link once per left click or per Return
 * or Space key, and opens nothing without a link. UrlRecorder collects the URLs opened, and the
 * tests compare against that list.
 */
#include "gui/views/label_with_link.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "tests/gui/url_recorder.h"

namespace {

class LabelWithLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The font is made bold and italic first, so the hover test can prove that underlining
        // keeps them.
        QFont bold = label.font();
        bold.setBold(true);
        bold.setItalic(true);
        label.setFont(bold);
        label.setText("Ideas & Support");
        label.set_link("https://example.org/ideas");
        label.setAccessibleName("Ideas & Support");
        label.show();
    }

    void pointer_enters() {
        // Enter and Leave events are sent directly, so hovering does not depend on where the real
        // pointer is.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&label, &event);
    }
    void pointer_leaves() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&label, &event);
    }

    gui_test::UrlRecorder recorder;
    LabelWithLink label;
};

TEST_F(LabelWithLinkTest, ThePointerOverItIsAPointingHand) {
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LabelWithLinkTest, UnderlinedWhileThePointerIsOverItWithTheRestOfItsFormattingKept) {
    EXPECT_FALSE(label.font().underline());
    pointer_enters();
    EXPECT_TRUE(label.font().underline());
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().italic());
    pointer_leaves();
    EXPECT_FALSE(label.font().underline());
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().italic());
}

TEST_F(LabelWithLinkTest, OneClickOpensTheLinkOnce) {
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("https://example.org/ideas")}));
    // Other buttons do not open it.
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(recorder.opened.size(), 1);
}

TEST_F(LabelWithLinkTest, TheKeyboardReachesAndOpensItToo) {
    // TabFocus must be in the focus policy, or Tab could never reach the label for the key presses
    // below.
    EXPECT_TRUE(label.focusPolicy() & Qt::TabFocus);
    QTest::keyClick(&label, Qt::Key_Return);
    QTest::keyClick(&label, Qt::Key_Space);
    EXPECT_EQ(recorder.opened.size(), 2);
}

TEST_F(LabelWithLinkTest, WithoutALinkAClickOpensNothing) {
    // An empty link turns a left click into a no-op.
    label.set_link({});
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(recorder.opened.isEmpty());
}

}  // namespace
