#include "StoreProgress.h"

#include <algorithm>

#include <QCloseEvent>

#include "ui_StoreProgressForm.h"

namespace qh::forms {

TStoreProgress::TStoreProgress(QWidget* owner, const QString& destination, int objects, bool pagesChecked)
    : QDialog(owner),
      ui_(std::make_unique<Ui::StoreProgress>()),
      destination_(destination),
      objects_(objects) {
  (void)pagesChecked;  // the pages' check shows as "Preparing page", on the same range
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::WindowModal);
  // One range, the pages: the bar stands where the line below says.
  ui_->ProgressBar1->setRange(0, std::max(1, objects_));
  // Room for two lines of a long destination name from the start: the
  // window keeps its size while the page numbers grow.
  ui_->LProgress->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
  ui_->LProgress->setMinimumHeight(fontMetrics().lineSpacing() * 2);
  ui_->LProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TStoreProgress::~TStoreProgress() = default;

void TStoreProgress::preparing(int index) {
  step(tr("Preparing page %1 of %2").arg(index + 1).arg(objects_), index);
}

void TStoreProgress::storing(int index) {
  step(objects_ > 1 ? tr("Storing page %1 of %2 to %3").arg(index + 1).arg(objects_).arg(destination_)
                    : tr("Storing the document to %1").arg(destination_),
       index);
}

void TStoreProgress::step(const QString& text, int value) {
  ui_->LProgress->setText(text);
  ui_->ProgressBar1->setValue(value);
}

QString TStoreProgress::text() const { return ui_->LProgress->text(); }

void TStoreProgress::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace qh::forms
