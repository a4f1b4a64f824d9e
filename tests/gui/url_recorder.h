#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace gui_test {

// Takes the place of the desktop's web browser while it lives: every http or
// https address opened through QDesktopServices is recorded, none is opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace gui_test
