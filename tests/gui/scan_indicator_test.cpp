#include "gui/views/scan_indicator.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class ScanIndicatorTest : public testing_support::VirtualTimeTest {
protected:
    ScanIndicatorTest() { indicator = new ScanIndicator(&window); }

    // The values the bar shows at each of `ticks` ticks from now.
    std::vector<int> values_over(int ticks) {
        std::vector<int> values;
        for (int i = 0; i < ticks; ++i) {
            advance(ScanIndicator::kTickSeconds);
            values.push_back(indicator->value());
        }
        return values;
    }

    QWidget window;
    ScanIndicator* indicator;
};

// While busy and shown the bar fills a step a tick and starts again when
// full: a few frames a second, never the desktop style's sixty.
TEST_F(ScanIndicatorTest, ABusyShownBarStepsAtEachTickAndStartsAgainWhenFull) {
    window.show();
    indicator->start();
    EXPECT_TRUE(indicator->ticking());
    EXPECT_GT(indicator->maximum(), 0) << "a bar with a range: the style does not animate it";
    std::vector<int> expected;
    for (int i = 1; i <= ScanIndicator::kSteps; ++i) expected.push_back(i);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(values_over(ScanIndicator::kSteps + 2), expected);
    EXPECT_LE(1 / ScanIndicator::kTickSeconds, 10) << "ticks a second";
}

// Hidden (its window closed, or the bar itself), the bar does not tick at
// all; shown again, it goes on. Stopped, it stands empty.
TEST_F(ScanIndicatorTest, ItTicksOnlyWhileBusyAndShown) {
    struct Case {
        const char* label;
        void (*hide)(QWidget& window, ScanIndicator& bar);
        void (*show)(QWidget& window, ScanIndicator& bar);
    };
    const Case cases[] = {
        {"the window closed", [](QWidget& w, ScanIndicator&) { w.close(); },
         [](QWidget& w, ScanIndicator&) { w.show(); }},
        {"the bar hidden", [](QWidget&, ScanIndicator& b) { b.hide(); }, [](QWidget&, ScanIndicator& b) { b.show(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        window.show();
        indicator->show();
        indicator->start();
        values_over(2);
        const int before = indicator->value();
        c.hide(window, *indicator);
        EXPECT_FALSE(indicator->ticking());
        values_over(5);
        EXPECT_EQ(indicator->value(), before);
        c.show(window, *indicator);
        EXPECT_TRUE(indicator->ticking());
        EXPECT_EQ(values_over(1), std::vector<int>{before + 1});
        indicator->stop();
        EXPECT_FALSE(indicator->ticking());
        EXPECT_EQ(indicator->value(), 0);
        values_over(3);
        EXPECT_EQ(indicator->value(), 0);
    }
    // Busy while hidden: it starts to move when shown.
    window.close();
    indicator->start();
    EXPECT_FALSE(indicator->ticking());
    window.show();
    EXPECT_TRUE(indicator->ticking());
}

}  // namespace
