#include "gui/outside_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFontMetrics>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QWindow>
#include <memory>

#include "components/updater/update_dialog.h"
#include "gui/alert.h"
#include "gui/status/class_targets.h"
#include "gui/status/status_bar_controller.h"
#include "gui/status/status_item.h"
#include "gui/status/status_menu.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/status/status_menu_driver.h"
#include "tests/support/screenshot.h"

namespace gui_test {
namespace {

// A name with Qt's title placeholder and a mnemonic mark, that would be a
// heading and a link as markup, and far too long to show whole.
const char* const kEvil =
    "[*] & <h1>Evil</h1><a href=x>click</a> with a name that goes on and on well past what any window shows";
// What every window shows of it at least, whatever the font.
const QString kShown = QStringLiteral("[*] & <h1>Evil</h1>");
const QString kMarkup = QStringLiteral("<h1>Evil</h1><a href=x>click</a>");

// The labels below `root` that show `text`, and those of them that would
// read it as markup.
QList<QLabel*> labels_showing(QWidget* root, const QString& text) {
    QList<QLabel*> found;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text().contains(text)) found << label;
    return found;
}

QStringList read_as_markup(const QList<QLabel*>& labels) {
    QStringList markup;
    for (QLabel* label : labels)
        if (label->textFormat() != Qt::PlainText) markup << label->objectName();
    return markup;
}

TEST(OutsideTextTest, ANameIsOneLineAndAVeryLongOneIsElidedAtItsEnd) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    struct Case {
        const char* name;
        const char* shown;  // null: elided
    };
    for (const Case& c : {Case{"Ann's phone", "Ann's phone"}, Case{"<b>Ann</b>", "<b>Ann</b>"},
                          Case{"Ann\nsays\tOK\r", "Ann says OK "}, Case{kEvil, nullptr}}) {
        SCOPED_TRACE(c.name);
        const QString shown = OutsideText::name(c.name, font);
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
        EXPECT_LE(metrics.horizontalAdvance(shown), metrics.averageCharWidth() * OutsideText::kNameCharacters);
        if (c.shown) {
            EXPECT_EQ(shown, QString(c.shown));
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(kShown)) << shown.toStdString();
        }
    }
}

// Errors and versions from services quoted in alerts and the updater's
// window are shown as they are written.
TEST(OutsideTextTest, AlertsAndTheUpdatersWindowShowTheirTextsPlain) {
    auto box = Alert(kMarkup.toStdString() + " failed", kMarkup.toStdString()).make_box();
    box->show();
    auto labels = labels_showing(box.get(), kMarkup);
    EXPECT_EQ(labels.size(), 2);
    EXPECT_TRUE(read_as_markup(labels).isEmpty()) << read_as_markup(labels).join(", ").toStdString();
    for (QLabel* label : labels) EXPECT_FALSE(label->openExternalLinks());

    std::unique_ptr<components::UpdateDialog> failed(components::UpdateDialog::failed(kMarkup));
    std::unique_ptr<components::UpdateDialog> available(
        components::UpdateDialog::available(kMarkup, "1.0", QUrl("https://example.invalid/")));
    for (QWidget* dialog : {static_cast<QWidget*>(failed.get()), static_cast<QWidget*>(available.get())}) {
        auto shown = labels_showing(dialog, kMarkup);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(read_as_markup(shown).isEmpty());
    }
}

class OutsideNameTest : public MainWindowTest {};

// A phone named with markup, a title placeholder and far too many
// characters, on every window that shows its name: the working view, the
// window's title, the status menu, the list of phones and the low-charge
// alert. Everywhere it reads as written, elided at its end, never cut at
// both ends.
TEST_F(OutsideNameTest, APhonesNameIsShownAsWrittenOnEveryWindow) {
    ClassTargets::install();
    StatusBarController status(QDBusConnection(QStringLiteral("no-session-bus")));
    store_linked(kAnn, kEvil, "uid-ann");
    make_window();
    {
        testing_support::CapturedStdout quiet;
        window().load_linked_device();
    }
    MainWindowController::show_current_window();
    testing_support::settle_layouts();

    // The working view.
    ASSERT_NE(tab()->working_controller(), nullptr);
    QLabel* sought = tab()->working_controller()->device_name();
    EXPECT_EQ(sought->textFormat(), Qt::PlainText);
    const QString shown_name = OutsideText::name(kEvil, sought->font());
    EXPECT_TRUE(shown_name.startsWith(kShown));
    EXPECT_TRUE(shown_name.endsWith(QChar(0x2026)));
    EXPECT_EQ(sought->text().toStdString(), ("Trying to find " + shown_name + "...").toStdString());
    EXPECT_LE(QFontMetrics(sought->font()).horizontalAdvance(shown_name), sought->contentsRect().width());
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "outside_text_working_view"));

    // The window's title, as the window system gets it.
    const QString title = main_window()->windowHandle()->title();
    EXPECT_EQ(title.toStdString(),
              ("Tarnwick setup for " + OutsideText::name(kEvil, QApplication::font())).toStdString());

    // The status menu while the phone is sought.
    bool menu_shows_name = false;
    for (const std::string& line : status_test::open_and_read(status.item().menu())) {
        if (line.rfind("Trying to find ", 0) != 0) continue;
        menu_shows_name = true;
        EXPECT_EQ(line, ("Trying to find " + OutsideText::name(kEvil, QApplication::font("QMenu"))).toStdString() +
                            " [disabled]");
    }
    EXPECT_TRUE(menu_shows_name);

    // The list of phones, after the sought one is given up; a second phone
    // with the same name and a low charge.
    click(tab()->working_controller()->view()->findChild<QPushButton*>("cancel_button"));
    testing_support::flush_deferred_deletes();
    store_password(kPassword);
    phone_in_range(kBob, kEvil, "uid-bob", "5");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 1), QString(kEvil));
    // The list's cells are drawn by Qt's item delegate, which never reads
    // markup; a long name is elided there by the view.
    EXPECT_NE(qobject_cast<QStyledItemDelegate*>(table()->itemDelegate()), nullptr);
    EXPECT_EQ(table()->textElideMode(), Qt::ElideRight);
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "outside_text_list"));

    // The low-charge alert.
    double_click_row(0);
    ASSERT_NE(alert(), nullptr);
    auto labels = labels_showing(alert(), kShown);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(read_as_markup(labels).isEmpty());
    EXPECT_EQ(alert()->text().toStdString(),
              ("Low battery level on " + OutsideText::name(kEvil, QApplication::font("QMessageBox"))).toStdString());
    EXPECT_TRUE(testing_support::save_screenshot(alert(), "outside_text_low_charge"));
    press_alert_button("OK");
    ASSERT_NE(tab(), nullptr);
    EXPECT_TRUE(main_window()->windowHandle()->title().startsWith(QStringLiteral("Tarnwick setup for ") + kShown));
}

}  // namespace
}  // namespace gui_test
