#pragma once
// The About box: product, version of this build, maker and where to write.

#include <memory>

#include <QDialog>

namespace Ui { class AboutBox; }

namespace qh::forms {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // Shown without blocking its owner; it releases itself when closed.
  explicit TAboutBox(QWidget* owner = nullptr);
  ~TAboutBox() override;

  void FormShow();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::AboutBox> ui_;
};

}  // namespace qh::forms
