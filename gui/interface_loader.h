#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

class QObject;

// Loads the interface files ("<name>.ui" among the main bundle's resources)
// as the controllers want them:
//  - our own view classes (LabelWithLink, Stepper, ...) are made by class name;
//  - every text the file shows is looked up in the bundle's string table;
//  - each widget that carries the dynamic property "action" is wired to the
//    controller's slot of that name taking the sender, `name(QObject*)`:
//    buttons on click, line edits when editing finishes, spin boxes when
//    their value changes. What an action throws is reported in one line and
//    goes no further, since it would otherwise unwind through Qt.
// A missing file, a file that does not load, and an action the controller
// lacks are faults of the build, reported as std::runtime_error.
class InterfaceLoader {
public:
    InterfaceLoader() = delete;

    // The top widget of the named interface file, hidden, with `parent` as
    // its parent.
    static QWidget* load(const std::string& name, QObject* controller, QWidget* parent = nullptr);

    // Connects every widget below `root` (and root itself) that carries an
    // "action" property to the controller's slot of that name.
    static void connect_actions(QWidget* root, QObject* controller);

    // Passes every text of the widgets below `root` through the localizer.
    static void localize_texts(QWidget* root);

    // The child of `root` named `name` (an outlet); a missing outlet or one of
    // another class is a fault of the interface file (std::runtime_error).
    template <class T>
    static T* outlet(QWidget* root, const char* name) {
        auto* found = root->findChild<T*>(QString::fromLatin1(name));
        if (!found) throw std::runtime_error(std::string("interface file lacks the outlet ") + name);
        return found;
    }
};
