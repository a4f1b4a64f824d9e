// A dialog run in a loop of its own is closed instead of waiting for an
// answer no scenario command can give; a dialog merely shown stays.
#include "tools/sim/modal_watch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

namespace {

TEST(ModalWatchTest, ADialogWaitingInItsOwnLoopIsClosedAndItsTextKept) {
    ModalWatch watch;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"),
                    QStringLiteral("Your password could not be stored."), QMessageBox::Ok | QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    // Returns only because the watch closes it.
    box.exec();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(watch.take(), std::optional<std::string>("Your password could not be stored."));
    EXPECT_EQ(watch.take(), std::nullopt);
}

TEST(ModalWatchTest, ADialogShownWithoutALoopOfItsOwnStays) {
    ModalWatch watch;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarnwick"), QStringLiteral("Please turn Bluetooth On"),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(watch.take(), std::nullopt);
    box.hide();
}

}  // namespace
