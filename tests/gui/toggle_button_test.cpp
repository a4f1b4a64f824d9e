#include "gui/views/toggle_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

// How many pixels of `image` have exactly that colour.
int pixels_of(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb() && image.pixelColor(x, y).alpha() == 255) ++count;
    return count;
}

QColor highlight() {
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

struct SwitchCase {
    const char* what;
    bool on;
    qreal scale;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.what;
}

class SwitchImageTest : public ::testing::TestWithParam<SwitchCase> {};

// On is the highlight colour with the knob on the right; off is grey with
// the knob on the left; drawn at the scale asked, so 200 % stays sharp.
TEST_P(SwitchImageTest, OnAndOffReadAtAGlance) {
    const SwitchCase& c = GetParam();
    const QSize size(28, 16);
    const QImage image = ToggleButton::switch_image(c.on, true, size, c.scale).toImage();
    ASSERT_EQ(image.size(), size * c.scale);
    const int track = pixels_of(image, highlight());
    if (c.on) {
        EXPECT_GT(track, image.width() * image.height() / 4);
    } else {
        EXPECT_EQ(track, 0);
    }
    // The knob's centre has the knob's colour, on its own side.
    const QPalette palette = QApplication::palette();
    const QColor knob = palette.color(QPalette::Active, c.on ? QPalette::HighlightedText : QPalette::Base);
    const int middle = image.height() / 2;
    const int left = image.height() / 2;
    const int right = image.width() - 1 - image.height() / 2;
    EXPECT_EQ(image.pixelColor(c.on ? right : left, middle).rgb(), knob.rgb());
    EXPECT_NE(image.pixelColor(c.on ? left : right, middle).rgb(), knob.rgb());
    // A disabled switch is drawn fainter.
    const QImage disabled = ToggleButton::switch_image(c.on, false, size, c.scale).toImage();
    EXPECT_LT(disabled.pixelColor(c.on ? right : left, middle).alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(States, SwitchImageTest,
                         ::testing::Values(SwitchCase{"off", false, 1.0}, SwitchCase{"on", true, 1.0},
                                           SwitchCase{"off at 200 %", false, 2.0},
                                           SwitchCase{"on at 200 %", true, 2.0}));

// The button shows the switch beside its title and follows its own state,
// which a screen reader hears as checked or not.
TEST(ToggleButtonTest, TheButtonShowsItsStateAsASwitch) {
    ToggleButton button;
    button.setText("Lock and unlock");
    EXPECT_TRUE(button.isCheckable());
    EXPECT_FALSE(button.isChecked());
    EXPECT_GT(button.iconSize().width(), button.iconSize().height());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const int off = pixels_of(button.grab().toImage(), highlight());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    const int on = pixels_of(button.grab().toImage(), highlight());
    EXPECT_GT(on, off + button.iconSize().width() * button.iconSize().height() / 4);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(accessible->state().checked);
}

}  // namespace
