#pragma once

#include <QLabel>
#include <QString>

// A label that behaves as a web link: the pointing-hand cursor over it, its
// text underlined while the pointer is over it, and a click (or Return or
// Space while it has the focus) opens `link` with the desktop's default
// handler. The interface file gives it its link.
class LabelWithLink : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString link READ link WRITE set_link)

public:
    explicit LabelWithLink(QWidget* parent = nullptr);

    QString link() const { return link_; }
    void set_link(const QString& link) { link_ = link; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void set_underlined(bool underlined);
    void open_link() const;

    QString link_;
};
