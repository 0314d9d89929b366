#include "CheckDatePicker.h"

#include "query/OrvanePatientSelectorListView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

namespace qh::forms {

TCheckDatePicker::TCheckDatePicker(QWidget* parent)
    : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(check_);
  layout->addWidget(edit_, 1);
  edit_->setCalendarPopup(true);
  edit_->setDisplayFormat(TOrvanePatientSelectorListView::DateFormat());
  edit_->setDate(QDate::currentDate());
  check_->setObjectName("checkBox");
  edit_->setObjectName("dateEdit");
  // The caption label names the picker (its buddy); the keyboard lands on
  // the check box first, which says whether a date is given at all.
  setFocusProxy(check_);
  connect(check_, &QCheckBox::toggled, this, &TCheckDatePicker::changed);
  connect(edit_, &QDateEdit::dateChanged, this, &TCheckDatePicker::changed);
}

bool TCheckDatePicker::isChecked() const { return check_->isChecked(); }
void TCheckDatePicker::setChecked(bool checked) { check_->setChecked(checked); }
QDate TCheckDatePicker::date() const { return edit_->date(); }
void TCheckDatePicker::setDate(const QDate& date) { edit_->setDate(date); }
QString TCheckDatePicker::dicomDate() const { return isChecked() ? date().toString("yyyyMMdd") : QString(); }

void TCheckDatePicker::setCaption(const QString& caption) {
  // A screen reader names both parts by the picker's caption.
  setAccessibleName(caption);
  check_->setAccessibleName(caption);
  edit_->setAccessibleName(caption);
}

}  // namespace qh::forms
