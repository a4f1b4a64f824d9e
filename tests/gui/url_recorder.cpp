/*
 * Makes the recorder's open slot the handler for https and http while it lives, and removes both
 * handlers on destruction.
 */
#include "tests/gui/url_recorder.h"

#include <QDesktopServices>

namespace gui_test {

UrlRecorder::UrlRecorder() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

UrlRecorder::~UrlRecorder() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

}  // namespace gui_test
