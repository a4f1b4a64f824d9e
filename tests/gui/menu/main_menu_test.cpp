/*
 * Checks the MainMenu model without any widgets. flatten walks the menu tree depth first into Rows
 * of path, title, action, key equivalent and modifier mask, and the first test compares these one
 * by one with a full table of the expected menus in order. The other tests check that the
 * application's name reaches the titles that carry it, and that the windows, help and services
 * accessors point at the submenus of their items. In the table every non-separator row carries the
 * Command mask, submenu holders included, while separators carry zero.
 */
#include "gui/menu/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Short names for the model's modifier bits; the bar tests expect Command to become Ctrl, Option
// Alt and Control Meta.
constexpr unsigned kCommand = MenuItem::kCommandKeyMask;
constexpr unsigned kOption = MenuItem::kAlternateKeyMask;
constexpr unsigned kControl = MenuItem::kControlKeyMask;

// One line per item, in menu order: the path of menus down to it, then its
// title, action, key equivalent and modifiers; "---" for a separator.
struct Row {
    std::string path;
    std::string title;
    std::string action;
    std::string key;
    unsigned modifiers;
    // The defaulted comparison checks all five fields, so EXPECT_EQ can compare whole rows.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and uses it to print a Row in failure
// messages instead of raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.path << " | " << row.title << " | " << row.action << " | \"" << row.key << "\" | " << row.modifiers;
}

// Each item's row comes before the rows of its submenu. The submenu's path is the parent path plus
// " > " and the item's title, so the items of Find get "main > Edit > Find".
void flatten(const Menu& menu, const std::string& path, std::vector<Row>& rows) {
    for (const MenuItem& item : menu.items()) {
        // A separator row ignores the item's other fields, so the table need not know what a
        // separator item holds.
        if (item.is_separator) {
            rows.push_back({path, "---", "", "", 0});
            continue;
        }
        rows.push_back({path, item.title, item.action, item.key_equivalent, item.key_equivalent_modifier_mask});
        if (item.submenu) flatten(*item.submenu, path + " > " + item.title, rows);
    }
}

// Must equal, field by field, the row flatten makes for a separator, or every separator in the
// table would mismatch.
const Row kSeparator(const std::string& path) {
    return {path, "---", "", "", 0};
}

// Shift is carried by the case of the key rather than by a mask bit: Redo is "Z", Page Setup "P"
// and Find Previous "G". Several items share an action and differ only by title, such as the four
// Find items on performFindPanelAction and Bold and Italic on addFontTrait. Keys may repeat too:
// "f" belongs to Find..., Show Substitutions and Smart Copy/Paste.
std::vector<Row> expected_rows() {
    const std::string app = "main > Tarnwick";
    const std::string edit = "main > Edit";
    return {
        {"main", "Tarnwick", "", "", kCommand},
        {app, "About Tarnwick", "orderFrontStandardAboutPanel", "", kCommand},
        kSeparator(app),
        {app, "Preferences", "openPreferences", ",", kCommand},
        kSeparator(app),
        {app, "Services", "", "", kCommand},
        kSeparator(app),
        {app, "Hide Tarnwick", "hide", "h", kCommand},
        {app, "Hide Others", "hideOtherApplications", "H", kCommand | kOption},
        {app, "Show All", "unhideAllApplications", "", kCommand},
        kSeparator(app),
        {app, "Quit Tarnwick", "terminate", "q", kCommand},
        {"main", "File", "", "", kCommand},
        {"main > File", "New", "newDocument", "n", kCommand},
        {"main > File", "Open…", "openDocument", "o", kCommand},
        kSeparator("main > File"),
        {"main > File", "Close", "performClose", "w", kCommand},
        {"main > File", "Save…", "saveDocument", "s", kCommand},
        {"main > File", "Revert to Saved", "revertDocumentToSaved", "", kCommand},
        kSeparator("main > File"),
        {"main > File", "Page Setup…", "runPageLayout", "P", kCommand},
        {"main > File", "Print…", "printDocument", "p", kCommand},
        {"main", "Edit", "", "", kCommand},
        {edit, "Undo", "undo", "z", kCommand},
        {edit, "Redo", "redo", "Z", kCommand},
        kSeparator(edit),
        {edit, "Cut", "cut", "x", kCommand},
        {edit, "Copy", "copy", "c", kCommand},
        {edit, "Paste", "paste", "v", kCommand},
        {edit, "Paste and Match Style", "pasteAsPlainText", "V", kCommand | kOption},
        {edit, "Delete", "delete", "", kCommand},
        {edit, "Select All", "selectAll", "a", kCommand},
        kSeparator(edit),
        {edit, "Find", "", "", kCommand},
        {edit + " > Find", "Find...", "performFindPanelAction", "f", kCommand},
        {edit + " > Find", "Find Next", "performFindPanelAction", "g", kCommand},
        {edit + " > Find", "Find Previous", "performFindPanelAction", "G", kCommand},
        {edit + " > Find", "Use Selection for Find", "performFindPanelAction", "e", kCommand},
        {edit + " > Find", "Jump to Selection", "centerSelectionInVisibleArea", "j", kCommand},
        {edit, "Spelling and Grammar", "", "", kCommand},
        {edit + " > Spelling and Grammar", "Show Spelling and Grammar", "showGuessPanel", ":", kCommand},
        {edit + " > Spelling and Grammar", "Check Document Now", "checkSpelling", ";", kCommand},
        kSeparator(edit + " > Spelling and Grammar"),
        {edit + " > Spelling and Grammar", "Check Spelling While Typing", "toggleContinuousSpellChecking", "",
         kCommand},
        {edit + " > Spelling and Grammar", "Check Grammar With Spelling", "toggleGrammarChecking", "", kCommand},
        {edit + " > Spelling and Grammar", "Correct Spelling Automatically", "toggleAutomaticSpellingCorrection", "",
         kCommand},
        {edit, "Substitutions", "", "", kCommand},
        {edit + " > Substitutions", "Show Substitutions", "orderFrontSubstitutionsPanel", "f", kCommand},
        kSeparator(edit + " > Substitutions"),
        {edit + " > Substitutions", "Smart Copy/Paste", "toggleSmartInsertDelete", "f", kCommand},
        {edit + " > Substitutions", "Smart Quotes", "toggleAutomaticQuoteSubstitution", "g", kCommand},
        {edit + " > Substitutions", "Smart Dashes", "toggleAutomaticDashSubstitution", "", kCommand},
        {edit + " > Substitutions", "Smart Links", "toggleAutomaticLinkDetection", "G", kCommand},
        {edit + " > Substitutions", "Text Replacement", "toggleAutomaticTextReplacement", "", kCommand},
        {edit, "Transformations", "", "", kCommand},
        {edit + " > Transformations", "Make Upper Case", "uppercaseWord", "", kCommand},
        {edit + " > Transformations", "Make Lower Case", "lowercaseWord", "", kCommand},
        {edit + " > Transformations", "Capitalize", "capitalizeWord", "", kCommand},
        {edit, "Speech", "", "", kCommand},
        {edit + " > Speech", "Start Speaking", "startSpeaking", "", kCommand},
        {edit + " > Speech", "Stop Speaking", "stopSpeaking", "", kCommand},
        {"main", "Format", "", "", kCommand},
        {"main > Format", "Font", "", "", kCommand},
        {"main > Format > Font", "Show Fonts", "orderFrontFontPanel", "t", kCommand},
        {"main > Format > Font", "Bold", "addFontTrait", "b", kCommand},
        {"main > Format > Font", "Italic", "addFontTrait", "i", kCommand},
        {"main > Format > Font", "Underline", "underline", "u", kCommand},
        kSeparator("main > Format > Font"),
        {"main > Format > Font", "Bigger", "modifyFont", "+", kCommand},
        {"main > Format > Font", "Smaller", "modifyFont", "-", kCommand},
        {"main > Format", "Text", "", "", kCommand},
        {"main > Format > Text", "Align Left", "alignLeft", "{", kCommand},
        {"main > Format > Text", "Center", "alignCenter", "|", kCommand},
        {"main > Format > Text", "Justify", "alignJustified", "", kCommand},
        {"main > Format > Text", "Align Right", "alignRight", "}", kCommand},
        kSeparator("main > Format > Text"),
        {"main > Format > Text", "Show Ruler", "toggleRuler", "", kCommand},
        {"main > Format > Text", "Copy Ruler", "copyRuler", "c", kCommand | kControl},
        {"main > Format > Text", "Paste Ruler", "pasteRuler", "v", kCommand | kControl},
        {"main", "View", "", "", kCommand},
        {"main > View", "Show Toolbar", "toggleToolbarShown", "t", kCommand | kOption},
        {"main > View", "Customize Toolbar…", "runToolbarCustomizationPalette", "", kCommand},
        {"main", "Window", "", "", kCommand},
        {"main > Window", "Minimize", "performMiniaturize", "m", kCommand},
        {"main > Window", "Zoom", "performZoom", "", kCommand},
        kSeparator("main > Window"),
        {"main > Window", "Bring All To Front", "arrangeInFront", "", kCommand},
        {"main", "Help", "", "", kCommand},
        {"main > Help", "Tarnwick Help", "showHelp", "?", kCommand},
    };
}

TEST(MainMenuTest, EveryItemHasItsTitleActionKeyAndModifiersInOrder) {
    MainMenu model("Tarnwick");
    std::vector<Row> rows;
    flatten(model.menu(), "main", rows);
    std::vector<Row> expected = expected_rows();
    // The size is asserted first so the indexed loop stays in range; each row is then compared
    // alone, so a failure names the index of the differing row.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "item " << i;
}

TEST(MainMenuTest, TheApplicationMenuIsNamedAfterTheApplication) {
    // A name unlike the one used elsewhere shows that the titles follow the constructor's
    // argument.
    MainMenu model("Other Name");
    // The application menu is the first top-level item; About and Quit are the first and last
    // items of its submenu.
    const MenuItem& application = model.menu().items().front();
    EXPECT_EQ(application.title, "Other Name");
    ASSERT_TRUE(application.submenu);
    EXPECT_EQ(application.submenu->title(), "Other Name");
    EXPECT_EQ(application.submenu->items().front().title, "About Other Name");
    EXPECT_EQ(application.submenu->items().back().title, "Quit Other Name");
    EXPECT_EQ(model.help_menu()->items().front().title, "Other Name Help");
}

TEST(MainMenuTest, TheWindowsHelpAndServicesMenusAreTheSubmenusOfTheirItems) {
    MainMenu model("Tarnwick");
    const auto& top = model.menu().items();
    // Seven top menus (application, File, Edit, Format, View, Window and Help), so Window is at 5
    // and Help at 6.
    ASSERT_EQ(top.size(), 7u);
    EXPECT_EQ(model.windows_menu(), top[5].submenu);
    EXPECT_EQ(model.windows_menu()->title(), "Window");
    EXPECT_EQ(model.help_menu(), top[6].submenu);
    EXPECT_EQ(model.help_menu()->title(), "Help");
    // Services is the fifth item of the application menu, after About, a separator, Preferences
    // and another separator.
    const MenuItem& services = top[0].submenu->items()[4];
    EXPECT_EQ(services.title, "Services");
    EXPECT_EQ(model.services_menu(), services.submenu);
    // A new, empty, untitled menu.
    EXPECT_EQ(model.services_menu()->title(), "");
    EXPECT_TRUE(model.services_menu()->items().empty());
}

}  // namespace
