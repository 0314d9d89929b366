#pragma once
// The TLS values of one destination, opened from the options dialog. What
// is chosen here is written when the options dialog is saved with "Ok".

#include <functional>
#include <memory>

#include <QDialog>

#include "toolkit/TlsConfig.h"

namespace Ui { class TlsSettings; }

namespace qh::forms {

class TTlsSettings : public QDialog {
  Q_OBJECT

 public:
  // Runs an echo over TLS with the values shown; gives the words to show.
  using Verifier = std::function<QString(const toolkit::TTlsParameters&)>;

  TTlsSettings(const QString& description, const toolkit::TTlsParameters& tls, Verifier verify,
               QWidget* parent = nullptr);
  ~TTlsSettings() override;

  toolkit::TTlsParameters values() const;

 private:
  void enableDetails();
  void chooseFile(const char* lineEdit, bool folder);

  std::unique_ptr<Ui::TlsSettings> ui_;
  Verifier verify_;
};

}  // namespace qh::forms
