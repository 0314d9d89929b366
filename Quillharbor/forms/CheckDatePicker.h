#pragma once
// A date picker with a check box in front: unchecked means "no date given",
// while the date stays shown and editable for the next time it is checked.

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace qh::forms {

class TCheckDatePicker : public QWidget {
  Q_OBJECT

 public:
  explicit TCheckDatePicker(QWidget* parent = nullptr);

  bool isChecked() const;
  void setChecked(bool checked);
  QDate date() const;
  void setDate(const QDate& date);
  // "yyyymmdd" when checked, else empty.
  QString dicomDate() const;

  // The caption of its label, for the screen reader.
  void setCaption(const QString& caption);

  QCheckBox* checkBox() const { return check_; }
  QDateEdit* dateEdit() const { return edit_; }

 signals:
  void changed();

 private:
  QCheckBox* check_;
  QDateEdit* edit_;
};

}  // namespace qh::forms
