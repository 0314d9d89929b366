/*
 * Shows message boxes that stay application-modal and on top of every other window. askYesNo can
 * close itself with a timer and then reports a timeout instead of an answer; show waits for Ok.
 */
#include "QtNotifier.h"

#include <QMessageBox>
#include <QTimer>

namespace qh::platform {

namespace {

void prepare(QMessageBox& box, const std::string& caption, const std::string& text) {
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace

int QtNotifier::askYesNo(const std::string& caption, const std::string& text, int timeoutMs, int defaultAnswer) {
  QMessageBox box;
  prepare(box, caption, text);
  box.setIcon(QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // Any defaultAnswer other than kNo, kTimedOut included, makes Yes the default button.
  box.setDefaultButton(defaultAnswer == kNo ? QMessageBox::No : QMessageBox::Yes);

  bool timedOut = false;
  QTimer timer;
  if (timeoutMs > 0) {
    timer.setSingleShot(true);
    // done(0) ends exec() with 0, which is not Yes and would read as No, so the flag is what tells
    // a timeout apart from a No. The lambda's reference captures stay valid because exec() blocks
    // until the box closes.
    QObject::connect(&timer, &QTimer::timeout, &box, [&] {
      timedOut = true;
      box.done(0);
    });
    timer.start(timeoutMs);
  }
  const int result = box.exec();
  if (timedOut) return kTimedOut;
  return result == QMessageBox::Yes ? kYes : kNo;
}

void QtNotifier::show(Kind kind, const std::string& caption, const std::string& text) {
  QMessageBox box;
  prepare(box, caption, text);
  box.setIcon(kind == Kind::Error     ? QMessageBox::Critical
              : kind == Kind::Warning ? QMessageBox::Warning
                                      : QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

}  // namespace qh::platform
