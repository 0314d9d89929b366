#include "SendPageErrorForm.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui_SendPageErrorForm.h"

namespace qh::forms {

TSendPageError::TSendPageError(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::SendPageError>()) {
  ui_->setupUi(this);
  setFixedSize(size());
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TSendPageError::~TSendPageError() = default;

void TSendPageError::setReport(const std::vector<std::string>& lines, const std::string& label) {
  ui_->ErrorMemo->clear();
  for (const auto& line : lines) ui_->ErrorMemo->appendPlainText(QString::fromStdString(line));
  ui_->ErrorLabel->setText(QString::fromStdString(label));
}

}  // namespace qh::forms
