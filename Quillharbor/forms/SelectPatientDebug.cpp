// The debug mode (a Ctrl-click on the logo of the "Search" page): the site's
// page images on the "Print Preview" page and, after "Continue", an archive
// of the working files for support. And the test values a click on the logo
// of the "Add Patient" page types in.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "support/AppFolders.h"
#include "support/DebugArchive.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

// Five digits name the images: no more can exist.
constexpr int kMaxPageImages = 100000;

QImage readImage(const QString& file) {
  QImageReader reader(file);
  reader.setAutoTransform(true);
  return reader.read();
}

}  // namespace

void TSelectPatient::Image1Click() {
  log::LogMethod method("Image1Click");
  auto& u = *ui_;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  DebugMode = true;
  setPageShown(u.TabSheet3, true);
  const QString folder = QString::fromStdString(support::GetRegistryParameter("DataFolder"));
  u.ImageEnMView1->clear();
  u.ImageEnView1Image->clear();
  pageImages_.clear();
  // Without a folder there are no images; the current folder is not meant.
  for (int i = 0; !folder.isEmpty() && i < kMaxPageImages; ++i) {
    const QString file = QDir(folder).filePath(QString("%1.emf").arg(i, 5, 10, QChar('0')));
    log::text("emffile", file.toStdString());
    if (!QFileInfo(file).isFile()) break;
    pageImages_.append(file);
    // A thumbnail for what Qt can read; the name for what it cannot.
    const QImage image = readImage(file);
    auto* item = new QListWidgetItem(QFileInfo(file).fileName(), u.ImageEnMView1);
    if (!image.isNull()) item->setIcon(QIcon(QPixmap::fromImage(image.scaled(96, 96, Qt::KeepAspectRatio))));
  }
  if (!pageImages_.isEmpty()) u.ImageEnMView1->setCurrentRow(0);
  QGuiApplication::restoreOverrideCursor();
  if (!windowTitle().endsWith("    -- debug mode enabled")) setWindowTitle(windowTitle() + "    -- debug mode enabled");
}

void TSelectPatient::showPageImage(int index) {
  auto& u = *ui_;
  if (index < 0 || index >= pageImages_.size()) return;
  const QString& file = pageImages_[index];
  log::text("ImageFileName[" + std::to_string(index) + "]", file.toStdString());
  const QImage image = readImage(file);
  u.ImageEnView1->hide();
  u.ImageEnView1Image->show();
  if (image.isNull()) {
    u.ImageEnView1Image->setText(QFileInfo(file).fileName() + "\ncannot be shown");
    return;
  }
  // Fitted to the view, as large as it allows.
  const QSize room = u.ImageEnView1->size().isEmpty() ? QSize(400, 400) : u.ImageEnView1->size();
  u.ImageEnView1Image->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TSelectPatient::btn1Click() {
  log::LogMethod method("btn1Click");
  auto& u = *ui_;
  // The button pages through the document: a page image shown in its place
  // gives way to it.
  u.ImageEnView1Image->hide();
  u.ImageEnView1->show();
  if (pdf_->pageCount() < 1) return;
  QPdfPageNavigator* navigator = u.ImageEnView1->pageNavigator();
  const int next = std::min(navigator->currentPage() + 1, pdf_->pageCount() - 1);
  navigator->jump(next, {}, navigator->currentZoom());
  log::integer("Page", next);
}

void TSelectPatient::Image2Click() {
  log::LogMethod method("Image2Click");
  auto& u = *ui_;
  u.AEPatientName->setText("DCM_TEST");
  u.AEPatientId->setText("DTM");
  u.ALEStudyId->setText("DTM");
}

void TSelectPatient::writeDebugArchive() {
  log::LogMethod method("writeDebugArchive");
  const QString target = DebugArchiveChooser ? DebugArchiveChooser(this) : QString();
  if (target.isEmpty()) return;
  const std::vector<std::string> files = support::CollectDebugFiles();
  std::string error;
  if (!support::WriteDebugArchive(target.toStdString(), files, support::Get_APPDATAFolderPath() + "/Quillharbor",
                                  &error)) {
    log::error("Debug archive not written: " + error);
    platform::notifier().show(
        platform::Notifier::Kind::Warning, support::kProductName,
        tr("The debug archive was not written: %1").arg(QString::fromStdString(error)).toStdString());
  }
}

}  // namespace qh::forms
