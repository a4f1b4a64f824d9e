/*
 * The constructor builds the whole menu model at once. create_menu makes a Menu, runs the given
 * filler on it straight away and wraps it in an item, and add_menu appends that item to
 * main_menu_, so the top-level order is the order of the add_menu calls. The Edit submenus (Find,
 * Spelling and the rest), and Font and Text for Format, are built first as loose items and are
 * added from inside their parent's filler, after the parent's own items. The Window, Help and
 * Services menus are also kept in members, so the menu bar can find the widgets made for them.
 */
#include "gui/menu/main_menu.h"

namespace {

// These are short names for MenuItem's modifier bits, which KeyEquivalent maps to Ctrl, Alt and
// Meta.
constexpr unsigned kCommand = MenuItem::kCommandKeyMask;
constexpr unsigned kOption = MenuItem::kAlternateKeyMask;
constexpr unsigned kControl = MenuItem::kControlKeyMask;

}  // namespace

MainMenu::MainMenu(const std::string& name) : main_menu_(std::make_shared<Menu>()) {
    // Built first and added at the end of Edit, in this order.
    MenuItem find = create_menu("Find", &MainMenu::fill_find_menu);
    MenuItem spelling = create_menu("Spelling and Grammar", &MainMenu::fill_spelling_menu);
    MenuItem substitutions = create_menu("Substitutions", &MainMenu::fill_substitutions_menu);
    MenuItem transformations = create_menu("Transformations", &MainMenu::fill_transformations_menu);
    MenuItem speech = create_menu("Speech", &MainMenu::fill_speech_menu);

    // Each filler runs inside create_menu before add_menu returns, so the name and the local items
    // captured by reference here and below are still alive when they are used.
    add_menu(name, [this, &name](Menu& menu) { fill_application_menu(menu, name); });
    add_menu("File", &MainMenu::fill_file_menu);
    add_menu("Edit", [&](Menu& menu) {
        fill_edit_menu(menu);
        // Edit's own items end with a separator, and the five submenus built above follow it in
        // this order.
        for (MenuItem* item : {&find, &spelling, &substitutions, &transformations, &speech}) menu.add_item(*item);
    });

    MenuItem font = create_menu("Font", &MainMenu::fill_font_menu);
    MenuItem text = create_menu("Text", &MainMenu::fill_text_menu);
    add_menu("Format", [&](Menu& menu) {
        menu.add_item(font);
        menu.add_item(text);
    });
    add_menu("View", &MainMenu::fill_view_menu);
    // This keeps the same Menu object that the main menu holds, so the menu bar can look up the
    // widget built for it by its address.
    windows_menu_ = add_menu("Window", &MainMenu::fill_window_menu).submenu;
    help_menu_ = add_menu("Help", [&name](Menu& menu) { fill_help_menu(menu, name); }).submenu;
}

MenuItem MainMenu::create_menu(const std::string& title, const Filler& filler) {
    auto menu = std::make_shared<Menu>(title);
    // An empty Filler leaves the submenu without items.
    if (filler) filler(*menu);
    MenuItem item;
    item.title = title;
    item.submenu = std::move(menu);
    return item;
}

MenuItem& MainMenu::add_menu(const std::string& title, const Filler& filler) {
    // The item is returned as it is stored in the main menu, so callers can read its submenu.
    return main_menu_->add_item(create_menu(title, filler));
}

void MainMenu::fill_application_menu(Menu& menu, const std::string& name) {
    menu.add_item_with_title("About " + name, "orderFrontStandardAboutPanel", "");
    menu.add_separator();
    menu.add_item_with_title("Preferences", "openPreferences", ",");
    menu.add_separator();
    // Services starts with no items. The Menu kept in services_menu_ is attached as its submenu,
    // which is why this filler is not static.
    MenuItem& services = menu.add_item_with_title("Services", "", "");
    services_menu_ = std::make_shared<Menu>();
    services.submenu = services_menu_;
    menu.add_separator();
    menu.add_item_with_title("Hide " + name, "hide", "h");
    // A capital H with Command and Option: KeyEquivalent adds Shift for the capital letter, so the
    // shortcut becomes Ctrl+Alt+Shift+H.
    menu.add_item_with_title("Hide Others", "hideOtherApplications", "H").key_equivalent_modifier_mask =
        kCommand | kOption;
    menu.add_item_with_title("Show All", "unhideAllApplications", "");
    menu.add_separator();
    menu.add_item_with_title("Quit " + name, "terminate", "q");
}

void MainMenu::fill_file_menu(Menu& menu) {
    menu.add_item_with_title("New", "newDocument", "n");
    menu.add_item_with_title("Open…", "openDocument", "o");
    menu.add_separator();
    menu.add_item_with_title("Close", "performClose", "w");
    menu.add_item_with_title("Save…", "saveDocument", "s");
    menu.add_item_with_title("Revert to Saved", "revertDocumentToSaved", "");
    menu.add_separator();
    // The capital P adds Shift to Page Setup's shortcut, which sets it apart from Print's
    // lower-case p.
    menu.add_item_with_title("Page Setup…", "runPageLayout", "P");
    menu.add_item_with_title("Print…", "printDocument", "p");
}

void MainMenu::fill_edit_menu(Menu& menu) {
    menu.add_item_with_title("Undo", "undo", "z");
    menu.add_item_with_title("Redo", "redo", "Z");
    menu.add_separator();
    menu.add_item_with_title("Cut", "cut", "x");
    menu.add_item_with_title("Copy", "copy", "c");
    menu.add_item_with_title("Paste", "paste", "v");
    menu.add_item_with_title("Paste and Match Style", "pasteAsPlainText", "V").key_equivalent_modifier_mask =
        kCommand | kOption;
    menu.add_item_with_title("Delete", "delete", "");
    menu.add_item_with_title("Select All", "selectAll", "a");
    menu.add_separator();
}

void MainMenu::fill_find_menu(Menu& menu) {
    // The four find items share one action; each title names the find
    // operation it stands for.
    menu.add_item_with_title("Find...", "performFindPanelAction", "f");
    menu.add_item_with_title("Find Next", "performFindPanelAction", "g");
    menu.add_item_with_title("Find Previous", "performFindPanelAction", "G");
    menu.add_item_with_title("Use Selection for Find", "performFindPanelAction", "e");
    menu.add_item_with_title("Jump to Selection", "centerSelectionInVisibleArea", "j");
}

void MainMenu::fill_spelling_menu(Menu& menu) {
    menu.add_item_with_title("Show Spelling and Grammar", "showGuessPanel", ":");
    menu.add_item_with_title("Check Document Now", "checkSpelling", ";");
    menu.add_separator();
    menu.add_item_with_title("Check Spelling While Typing", "toggleContinuousSpellChecking", "");
    menu.add_item_with_title("Check Grammar With Spelling", "toggleGrammarChecking", "");
    menu.add_item_with_title("Correct Spelling Automatically", "toggleAutomaticSpellingCorrection", "");
}

void MainMenu::fill_substitutions_menu(Menu& menu) {
    menu.add_item_with_title("Show Substitutions", "orderFrontSubstitutionsPanel", "f");
    menu.add_separator();
    menu.add_item_with_title("Smart Copy/Paste", "toggleSmartInsertDelete", "f");
    menu.add_item_with_title("Smart Quotes", "toggleAutomaticQuoteSubstitution", "g");
    menu.add_item_with_title("Smart Dashes", "toggleAutomaticDashSubstitution", "");
    menu.add_item_with_title("Smart Links", "toggleAutomaticLinkDetection", "G");
    menu.add_item_with_title("Text Replacement", "toggleAutomaticTextReplacement", "");
}

void MainMenu::fill_transformations_menu(Menu& menu) {
    menu.add_item_with_title("Make Upper Case", "uppercaseWord", "");
    menu.add_item_with_title("Make Lower Case", "lowercaseWord", "");
    menu.add_item_with_title("Capitalize", "capitalizeWord", "");
}

void MainMenu::fill_speech_menu(Menu& menu) {
    menu.add_item_with_title("Start Speaking", "startSpeaking", "");
    menu.add_item_with_title("Stop Speaking", "stopSpeaking", "");
}

void MainMenu::fill_font_menu(Menu& menu) {
    menu.add_item_with_title("Show Fonts", "orderFrontFontPanel", "t");
    // Bold and Italic send the same action, as do Bigger and Smaller; only their titles and keys
    // differ.
    menu.add_item_with_title("Bold", "addFontTrait", "b");
    menu.add_item_with_title("Italic", "addFontTrait", "i");
    menu.add_item_with_title("Underline", "underline", "u");
    menu.add_separator();
    // A "+" is not an upper-case letter, so no Shift is added, and its Unicode value becomes the
    // key, which is Qt's Key_Plus.
    menu.add_item_with_title("Bigger", "modifyFont", "+");
    menu.add_item_with_title("Smaller", "modifyFont", "-");
}

void MainMenu::fill_text_menu(Menu& menu) {
    // Braces and the bar are not upper-case letters, so they get no Shift, even though a keyboard
    // may need Shift to type them.
    menu.add_item_with_title("Align Left", "alignLeft", "{");
    menu.add_item_with_title("Center", "alignCenter", "|");
    menu.add_item_with_title("Justify", "alignJustified", "");
    menu.add_item_with_title("Align Right", "alignRight", "}");
    menu.add_separator();
    menu.add_item_with_title("Show Ruler", "toggleRuler", "");
    // Command with Control maps these to Ctrl+Meta+C and Ctrl+Meta+V.
    menu.add_item_with_title("Copy Ruler", "copyRuler", "c").key_equivalent_modifier_mask = kCommand | kControl;
    menu.add_item_with_title("Paste Ruler", "pasteRuler", "v").key_equivalent_modifier_mask = kCommand | kControl;
}

void MainMenu::fill_view_menu(Menu& menu) {
    menu.add_item_with_title("Show Toolbar", "toggleToolbarShown", "t").key_equivalent_modifier_mask =
        kCommand | kOption;
    menu.add_item_with_title("Customize Toolbar…", "runToolbarCustomizationPalette", "");
}

void MainMenu::fill_window_menu(Menu& menu) {
    // ApplicationResponder's validateMenuItem enables Minimize and Zoom only while an ordinary
    // window is active, and Bring All To Front only while some window is visible.
    menu.add_item_with_title("Minimize", "performMiniaturize", "m");
    menu.add_item_with_title("Zoom", "performZoom", "");
    menu.add_separator();
    menu.add_item_with_title("Bring All To Front", "arrangeInFront", "");
}

void MainMenu::fill_help_menu(Menu& menu, const std::string& name) {
    // A question mark is not a letter, so the shortcut gets no Shift. showHelp shows an alert
    // instead when the bundle has no help page.
    menu.add_item_with_title(name + " Help", "showHelp", "?");
}
