#include "SendPageErrorForm.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "ui_SendPageErrorForm.h"

namespace qh::forms {

namespace {

// Room for the destination lines and a few lines of the error without
// scrolling: the usual report has about a dozen lines.
constexpr int kReportLines = 14;
constexpr int kReportColumns = 72;

}  // namespace

TSendPageError::TSendPageError(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::SendPageError>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The design's 469 x 137 pixels held ten lines of a smaller font than a
  // Linux desktop's; the size follows the font instead. The layout keeps the
  // dialog at its contents' size, so the red sentence is never cut.
  QPlainTextEdit& memo = *ui_->ErrorMemo;
  const QFontMetrics metrics(memo.font());
  const int frame = 2 * memo.frameWidth() + 2 * static_cast<int>(memo.document()->documentMargin());
  memo.setFixedSize(std::max(469, metrics.averageCharWidth() * kReportColumns + frame),
                    std::max(137, metrics.lineSpacing() * kReportLines + frame));
}

TSendPageError::~TSendPageError() = default;

void TSendPageError::setReport(const std::vector<std::string>& lines, const std::string& label, bool safe) {
  QPlainTextEdit& memo = *ui_->ErrorMemo;
  memo.clear();
  for (const auto& line : lines) memo.appendPlainText(QString::fromStdString(line));
  // Appending follows the end; the report starts with the destination.
  memo.moveCursor(QTextCursor::Start);
  memo.ensureCursorVisible();
  ui_->ErrorLabel->setText(QString::fromStdString(label));
  // Red is for a document that may be missing; a safe one reads plainly.
  ui_->ErrorLabel->setStyleSheet(safe ? QString() : QString("color: red;"));
}

void TSendPageError::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Centred at its final size, which the report's sentence decides.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace qh::forms
