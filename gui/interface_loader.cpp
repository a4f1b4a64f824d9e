/*
 * Turns a named .ui resource into a hidden widget tree ready for a controller. load finds and
 * opens the file and builds the widgets through ViewLoader, so the program's own view classes come
 * from ViewFactory. It then localizes every text and wires each widget's "action" property to a
 * controller slot. A failure after the tree is built deletes the tree before the exception goes
 * on. Slots are found by the normalized signature name(QObject*) and invoked directly, and
 * anything they throw is caught inside the connection.
 */
#include "gui/interface_loader.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSpinBox>
#include <QUiLoader>

#include "gui/views/view_factory.h"
#include "lib/localizer.h"
#include "platform/bundle/bundle.h"
#include "platform/runtime/clock.h"

namespace {

// QUiLoader that knows our own view classes.
class ViewLoader : public QUiLoader {
public:
    // ViewFactory gets the first try for every class name, and a null result falls back to Qt's
    // own classes. The object name is set here because the factory is not given it, and outlets
    // are found by that name.
    QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
        if (QWidget* view = ViewFactory::create(class_name, parent)) {
            view->setObjectName(name);
            return view;
        }
        return QUiLoader::createWidget(class_name, parent, name);
    }
};

QString localized(const QString& text) {
    // Empty texts go back unchanged with no lookup, so an unset title, tool tip or accessible name
    // stays unset.
    if (text.isEmpty()) return text;
    return QString::fromStdString(_(text.toStdString()));
}

QMetaMethod action_slot(QObject* controller, const QString& action) {
    // For the action "got_it" the signature is "got_it(QObject*)"; normalizing puts it in the form
    // the meta-object stores, so indexOfMethod can match it.
    QByteArray signature = QMetaObject::normalizedSignature((action + QStringLiteral("(QObject*)")).toLatin1());
    int index = controller->metaObject()->indexOfMethod(signature);
    // A negative index means there is no slot or invokable method of exactly that signature.
    if (index < 0)
        throw std::runtime_error("the controller " + std::string(controller->metaObject()->className()) +
                                 " has no action " + action.toStdString());
    return controller->metaObject()->method(index);
}

void wire(QWidget* sender, QObject* controller, const QMetaMethod& slot) {
    // The connections below use the controller as their context object, so they are dropped when
    // either the controller or the sender is destroyed.
    auto run = [sender, controller, slot] {
        try {
            // With DirectConnection the slot runs inside this call, so the catch around it sees
            // whatever the slot throws.
            slot.invoke(controller, Qt::DirectConnection, Q_ARG(QObject*, sender));
        } catch (...) {
            platform::report_current_exception("interface action");
        }
    };
    // qobject_cast follows inheritance, so push buttons and check boxes take this branch, and a
    // widget takes the first branch whose class it has.
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        QObject::connect(button, &QAbstractButton::clicked, controller, run);
    } else if (auto* line = qobject_cast<QLineEdit*>(sender)) {
        QObject::connect(line, &QLineEdit::editingFinished, controller, run);
    } else if (auto* spin = qobject_cast<QSpinBox*>(sender)) {
        // Every change of the value runs the action, each arrow step included, and not only a
        // finished edit.
        QObject::connect(spin, &QSpinBox::valueChanged, controller, run);
    } else {
        // Any other widget that carries an action makes the whole load fail.
        throw std::runtime_error("the widget " + sender->objectName().toStdString() + " cannot send actions");
    }
}

}  // namespace

QWidget* InterfaceLoader::load(const std::string& name, QObject* controller, QWidget* parent) {
    auto path = platform::Bundle::main().resource_path(name, "ui");
    if (!path) throw std::runtime_error("the bundle has no interface file " + name + ".ui");
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the interface file " + *path);
    ViewLoader loader;
    // The tree gets `parent` here, so after a successful load the parent owns it.
    QWidget* root = loader.load(&file, parent);
    if (!root)
        throw std::runtime_error("cannot load the interface file " + *path + ": " + loader.errorString().toStdString());
    root->hide();
    try {
        localize_texts(root);
        // Without a controller the file is loaded for its widgets only, and action properties are
        // ignored.
        if (controller) connect_actions(root, controller);
    } catch (...) {
        // Deleting the root also deletes its children and any connections already made to them.
        delete root;
        throw;
    }
    return root;
}

void InterfaceLoader::connect_actions(QWidget* root, QObject* controller) {
    // findChildren searches the whole tree, and the root is put first so that its own properties
    // count too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        QVariant action = widget->property("action");
        // Only widgets whose dynamic property was set in the interface file have a valid value
        // here.
        if (!action.isValid()) continue;
        wire(widget, controller, action_slot(controller, action.toString()));
    }
}

void InterfaceLoader::localize_texts(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // Titles, accessible names and tool tips are looked up for every widget; the
        // class-specific texts below are looked up only for the classes that have them.
        widget->setWindowTitle(localized(widget->windowTitle()));
        widget->setAccessibleName(localized(widget->accessibleName()));
        widget->setToolTip(localized(widget->toolTip()));
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(localized(label->text()));
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(localized(button->text()));
        if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(localized(group->title()));
        if (auto* line = qobject_cast<QLineEdit*>(widget)) line->setPlaceholderText(localized(line->placeholderText()));
        // The special value text is what a spin box shows at its minimum instead of the number.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            spin->setSpecialValueText(localized(spin->specialValueText()));
    }
}
