/*
 * Maps a class name taken from an interface file to a new instance of one of five custom views,
 * each built with the given parent; any other name, including an empty one, yields null.
 */
#include "gui/views/view_factory.h"

#include "gui/views/label_with_link.h"
#include "gui/views/navigating_tab_view.h"
#include "gui/views/scan_indicator.h"
#include "gui/views/stepper.h"
#include "gui/views/toggle_button.h"

QWidget* ViewFactory::create(const QString& class_name, QWidget* parent) {
    if (class_name == QLatin1String("LabelWithLink")) return new LabelWithLink(parent);
    if (class_name == QLatin1String("Stepper")) return new Stepper(parent);
    if (class_name == QLatin1String("NavigatingTabView")) return new NavigatingTabView(parent);
    if (class_name == QLatin1String("ToggleButton")) return new ToggleButton(parent);
    if (class_name == QLatin1String("ScanIndicator")) return new ScanIndicator(parent);
    // Comparison is exact and case-sensitive, so "togglebutton" also ends here.
    return nullptr;
}
