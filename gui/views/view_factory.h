#pragma once

#include <QString>

class QWidget;

// Makes our own view classes by the class name an interface file gives them.
class ViewFactory {
public:
    ViewFactory() = delete;

    // A new view of that class, or null when the class is not one of ours.
    static QWidget* create(const QString& class_name, QWidget* parent);
};
