/*
 * Builds a non-modal About box from its designer form that stays on top and deletes itself when
 * closed. Its texts are filled each time the program shows it: product name, the version read from
 * the running executable's file (also logged), and a note on where to write. The one button closes
 * it.
 */
#include "AboutDialog.h"

#include <QPushButton>
#include <QShowEvent>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/AppFolders.h"
#include "ui_AboutDialog.h"

namespace qh::forms {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::AboutBox>()) {
  ui_->setupUi(this);
  // The selection window stays on top; the box must not open behind it.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose, true);
  setModal(false);
  // At least the designed size; the Linux fonts may ask for more.
  setMinimumSize(263, 253);
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore from minimised; only a
  // show asked for by the program fills and logs the texts again.
  if (!event->spontaneous()) FormShow();
}

void TAboutBox::FormShow() {
  log::LogMethod method("FormShow");
  ui_->Label1->setText(support::kProductName);
  const std::string version =
      support::Sto_GetFmtFileVersion(platform::ownExecutablePath(), "%d.%d.%d buildnumber: %d");
  log::text("Version", version);
  ui_->Label2->setText(tr("Version %1").arg(QString::fromStdString(version)));
  ui_->ProgramIcon->setText("<b>Quillharbor</b>");
  ui_->ProgramIcon->setFixedSize(150, 77);
  ui_->Label4->setText(tr("Comments and questions are welcome: the README of Quillharbor says where to send them."));
}

void TAboutBox::Button1Click() {
  log::LogMethod method("Button1Click");
  close();
}

}  // namespace qh::forms
