#pragma once
// The report of a document that may not have been stored.

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

namespace Ui { class SendPageError; }

namespace qh::forms {

class TSendPageError : public QDialog {
  Q_OBJECT

 public:
  explicit TSendPageError(QWidget* parent = nullptr);
  ~TSendPageError() override;

  void setReport(const std::vector<std::string>& lines, const std::string& label, bool safe = false);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::SendPageError> ui_;
};

}  // namespace qh::forms
