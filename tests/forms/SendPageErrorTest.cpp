// The report of a document that may not have been stored, as the user sees it.

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "forms/GuiNotifier.h"
#include "forms/SendPageErrorForm.h"
#include "forms/StoreProgress.h"

namespace qh::test {
namespace {

TEST(SendPageError, ShowsTheReportAndClosesWithClose) {
  QString caption, memo, label;
  bool stayedOnTop = false;
  int tries = 0;
  // The dialog is modal, so the showSendPageError call below blocks; this check runs from the
  // dialog's own event loop, retrying every 50 ms for up to 100 tries (about 5 s) until the dialog
  // becomes the active modal widget.
  std::function<void()> inspect = [&] {
    auto* dialog = qobject_cast<forms::TSendPageError*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (++tries < 100) QTimer::singleShot(50, inspect);
      return;
    }
    caption = dialog->windowTitle();
    memo = dialog->findChild<QPlainTextEdit*>("ErrorMemo")->toPlainText();
    label = dialog->findChild<QLabel*>("ErrorLabel")->text();
    stayedOnTop = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
    // Clicking Close ends the modal loop, so showSendPageError returns and the expectations below
    // can run.
    dialog->findChild<QPushButton*>("CloseButton")->click();
  };
  QTimer::singleShot(50, inspect);

  forms::GuiNotifier notifier;
  // As the memo expectation shows, the lines are joined with newlines, and each empty string
  // becomes a blank line.
  notifier.showSendPageError({"While sending the document to the destination:", "", "Hostname: pacs", "Port: 104",
                              "AET: PACS", "", "The following error occurred:", "", "first line", "second line"},
                             "The document might not have been stored or only partially!");

  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(memo, "While sending the document to the destination:\n\nHostname: pacs\nPort: 104\nAET: PACS\n\n"
                  "The following error occurred:\n\nfirst line\nsecond line");
  EXPECT_EQ(label, "The document might not have been stored or only partially!");
  EXPECT_TRUE(stayedOnTop);
}

// The bar stands where its line says: one range, the pages.
TEST(StoreProgress, TheBarFollowsThePageItNames) {
  forms::TStoreProgress progress(nullptr, "PACS", 60, true);
  auto* bar = progress.findChild<QProgressBar*>("ProgressBar1");
  ASSERT_NE(bar, nullptr);
  // The page index is zero-based: preparing(30) names page 31, and storing(5) names page 6.
  progress.preparing(30);
  EXPECT_EQ(progress.text(), "Preparing page 31 of 60");
  // The bar is at half because 30 of the 60 pages are done.
  EXPECT_EQ(bar->value() * 2, bar->maximum());
  progress.storing(5);
  EXPECT_EQ(progress.text(), "Storing page 6 of 60 to PACS");
  // Storing uses the same range: 5 of 60 pages is one twelfth of the bar, so preparing and storing
  // are not separate phases.
  EXPECT_EQ(bar->value() * 12, bar->maximum());
}

}  // namespace
}  // namespace qh::test
