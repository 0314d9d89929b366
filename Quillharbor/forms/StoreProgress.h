#pragma once
// The small window over the selection window while a document is built and
// stored: which page goes to which archive. It cannot be closed by the user,
// since the document is only safe once every page is stored or spooled.

#include <memory>

#include <QDialog>

namespace Ui { class StoreProgress; }

namespace qh::forms {

class TStoreProgress : public QDialog {
  Q_OBJECT

 public:
  // `pagesChecked`: every page is rendered once before the first is stored.
  TStoreProgress(QWidget* owner, const QString& destination, int objects, bool pagesChecked);
  ~TStoreProgress() override;

  // Page or object `index` (counted from 0) is about to be checked or
  // stored; both repaint the windows at once.
  void preparing(int index);
  void storing(int index);
  QString text() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}

 private:
  std::unique_ptr<Ui::StoreProgress> ui_;
  QString destination_;
  void step(const QString& text, int value);

  int objects_;
};

}  // namespace qh::forms
