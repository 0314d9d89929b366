// The on-screen question: answered by the user, or closed by its timer.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/qt/QtNotifier.h"

namespace qh::test {
namespace {

// Presses `button` on the question as soon as it is open (tries for at most 5 s).
void pressWhenOpen(QMessageBox::StandardButton button, int triesLeft = 100) {
  QTimer::singleShot(50, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr) box->button(button)->click();
    else if (triesLeft > 0) pressWhenOpen(button, triesLeft - 1);
  });
}

TEST(QtNotifier, ReturnsTheButtonPressed) {
  platform::QtNotifier notifier;
  pressWhenOpen(QMessageBox::Yes);
  EXPECT_EQ(notifier.askYesNo("Select printingmode", "Continue to select patient ?", 0), 6);
  pressWhenOpen(QMessageBox::No);
  EXPECT_EQ(notifier.askYesNo("Select printingmode", "Continue to select patient ?", 0), 7);
}

TEST(QtNotifier, UnansweredQuestionTimesOut) {
  platform::QtNotifier notifier;
  EXPECT_EQ(notifier.askYesNo("Select printingmode", "Continue to select patient ?", 200), 32000);
}

}  // namespace
}  // namespace qh::test
