/*
 * Edits one connection's TLS parameters in a dialog. The constructor fills the controls from a
 * TTlsParameters and values() reads them back, with paths trimmed. Pressing Verify passes the
 * current values to the verifier given by the caller and shows its answer as text. enableDetails
 * keeps the detail group and the host-name check in step with the enable and verify-peer boxes; it
 * runs once at construction and again on each toggle. Each browse button finds its line edit by
 * object name.
 */
#include "TlsSettingsForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include "platform/Log.h"
#include "ui_TlsSettingsForm.h"

namespace qh::forms {

namespace {


// What each profile is, in the user's words; the settings keep the names.
QString profileCaption(const std::string& profile) {
  // Profiles are told apart by their position in kTlsProfiles; a name not in it is shown as
  // written.
  if (profile == toolkit::kTlsProfiles[0]) return TTlsSettings::tr("BCP 195 non-downgrading (TLS 1.2 or newer)");
  if (profile == toolkit::kTlsProfiles[1]) return TTlsSettings::tr("BCP 195 (may fall back to TLS 1.0 or 1.1)");
  if (profile == toolkit::kTlsProfiles[2]) return TTlsSettings::tr("BCP 195 extended (TLS 1.2 or newer, strongest ciphers)");
  return QString::fromStdString(profile);
}

}  // namespace

TTlsSettings::TTlsSettings(const QString& description, const toolkit::TTlsParameters& tls, Verifier verify,
                           QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TlsSettings>()), verify_(std::move(verify)) {
  ui_->setupUi(this);
  setWindowTitle(tr("TLS of %1").arg(description));
  // The caption is for display only, and the item data keeps the settings name that values() reads
  // back, so a translated caption never changes what is saved.
  for (const char* profile : toolkit::kTlsProfiles) ui_->CBTlsProfile->addItem(profileCaption(profile), profile);
  int index = ui_->CBTlsProfile->findData(QString::fromStdString(tls.Profile));
  if (index < 0) {
    // A profile this program does not know stays as written until changed.
    ui_->CBTlsProfile->addItem(QString::fromStdString(tls.Profile), QString::fromStdString(tls.Profile));
    // The added item is the last one, so its index is count minus one.
    index = ui_->CBTlsProfile->count() - 1;
  }
  ui_->CBTlsProfile->setCurrentIndex(index);
  ui_->CBTlsEnabled->setChecked(tls.Enabled);
  ui_->LETlsCAFile->setText(QString::fromStdString(tls.CAFile));
  ui_->LETlsCAFolder->setText(QString::fromStdString(tls.CAFolder));
  ui_->CBTlsVerifyPeer->setChecked(tls.VerifyPeer);
  ui_->CBTlsVerifyHostName->setChecked(tls.VerifyHostName);
  ui_->LETlsCertificateFile->setText(QString::fromStdString(tls.CertificateFile));
  ui_->LETlsKeyFile->setText(QString::fromStdString(tls.KeyFile));
  ui_->LETlsKeyPasswordFile->setText(QString::fromStdString(tls.KeyPasswordFile));
  // This runs before the connections exist, so the enabled state matches the loaded values from
  // the start.
  enableDetails();

  connect(ui_->CBTlsEnabled, &QCheckBox::toggled, this, [this] { enableDetails(); });
  connect(ui_->CBTlsVerifyPeer, &QCheckBox::toggled, this, [this] { enableDetails(); });
  connect(ui_->BTlsCAFile, &QPushButton::clicked, this, [this] { chooseFile("LETlsCAFile", false); });
  connect(ui_->BTlsCAFolder, &QPushButton::clicked, this, [this] { chooseFile("LETlsCAFolder", true); });
  connect(ui_->BTlsCertificateFile, &QPushButton::clicked, this, [this] { chooseFile("LETlsCertificateFile", false); });
  connect(ui_->BTlsKeyFile, &QPushButton::clicked, this, [this] { chooseFile("LETlsKeyFile", false); });
  connect(ui_->BTlsKeyPasswordFile, &QPushButton::clicked, this,
          [this] { chooseFile("LETlsKeyPasswordFile", false); });
  connect(ui_->BTlsVerify, &QPushButton::clicked, this, [this] {
    log::LogMethod method("BTlsVerifyClick");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The verifier runs on the spot under the wait cursor. Without one, the result becomes empty,
    // which clears any earlier result.
    const QString said = verify_ ? verify_(values()) : QString();
    QApplication::restoreOverrideCursor();
    ui_->LTlsVerifyResult->setText(said);
    // Setting the accessible name as well gives assistive tools the result text.
    ui_->LTlsVerifyResult->setAccessibleName(said);
  });
  connect(ui_->TlsButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui_->TlsButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TTlsSettings::~TTlsSettings() = default;

toolkit::TTlsParameters TTlsSettings::values() const {
  toolkit::TTlsParameters tls;
  tls.Enabled = ui_->CBTlsEnabled->isChecked();
  tls.Profile = ui_->CBTlsProfile->currentData().toString().toStdString();
  // Trimming drops spaces around a pasted path, so "  /etc/ca.pem " is saved as "/etc/ca.pem".
  tls.CAFile = ui_->LETlsCAFile->text().trimmed().toStdString();
  tls.CAFolder = ui_->LETlsCAFolder->text().trimmed().toStdString();
  tls.VerifyPeer = ui_->CBTlsVerifyPeer->isChecked();
  tls.VerifyHostName = ui_->CBTlsVerifyHostName->isChecked();
  tls.CertificateFile = ui_->LETlsCertificateFile->text().trimmed().toStdString();
  tls.KeyFile = ui_->LETlsKeyFile->text().trimmed().toStdString();
  tls.KeyPasswordFile = ui_->LETlsKeyPasswordFile->text().trimmed().toStdString();
  return tls;
}

void TTlsSettings::enableDetails() {
  const bool on = ui_->CBTlsEnabled->isChecked();
  ui_->TlsDetails->setEnabled(on);
  // Host-name checking is enabled only while peer verification is on.
  ui_->CBTlsVerifyHostName->setEnabled(on && ui_->CBTlsVerifyPeer->isChecked());
}

void TTlsSettings::chooseFile(const char* lineEdit, bool folder) {
  auto* edit = findChild<QLineEdit*>(lineEdit);
  // An unknown object name does nothing.
  if (edit == nullptr) return;
  const QString chosen = folder ? QFileDialog::getExistingDirectory(this, tr("Trusted certificates"), edit->text())
                                : QFileDialog::getOpenFileName(this, QString(), edit->text());
  // A cancelled dialog returns an empty string, which keeps the current text.
  if (!chosen.isEmpty()) edit->setText(chosen);
}

}  // namespace qh::forms
