#include "SelectPatientForm.h"

#include "ScreenRoom.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QBoxLayout>
#include <QStyle>
#include <QScrollArea>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "AboutDialog.h"
#include "CheckDatePicker.h"
#include "DicomOptionsForm.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"
#include "support/AppFolders.h"
#include "support/ExitCode.h"
#include "support/SpoolWaiting.h"
#include "support/Spooling.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

constexpr const char* kSection = "SavedQueries";
constexpr int kBackspace = 8;  // the key code the completion rule speaks of

const std::vector<std::string> kModelIdentifiers {"INFORMATION_MODEL_PATIENT_ROOT", "INFORMATION_MODEL_STUDY_ROOT",
                                                  "INFORMATION_MODEL_MODALITY_WORKLIST"};

std::optional<INFORMATION_MODEL> modelOfType(const QString& type) {
  if (type == "Query - MWL") return INFORMATION_MODEL_MODALITY_WORKLIST;
  if (type == "Query - StudyRoot") return INFORMATION_MODEL_STUDY_ROOT;
  if (type == "Query - PatientRoot") return INFORMATION_MODEL_PATIENT_ROOT;
  return std::nullopt;
}

// Letters a to z only: the rule of the worklist servers, not the locale's.
QString asciiCapitals(QString text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
  }
  return text;
}

void setBold(QWidget* widget, bool bold) {
  QFont font = widget->font();
  font.setBold(bold);
  widget->setFont(font);
}

}  // namespace

TSelectPatient::TSelectPatient(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::SelectPatient>()) {
  ui_->setupUi(this);
  // No close, minimise or maximise button: the user leaves through
  // "Continue" or "Don't print".
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_QuitOnClose, true);
  FormCreate();
}

TSelectPatient::~TSelectPatient() {
  log::LogMethod method("FormDestroy");
  if (matcher_.joinable()) matcher_.join();
  formStore_->formDestroying();
}

TOrvanePatientSelectorListView& TSelectPatient::listView() const { return *ui_->OrvanePatientSelectorListView1; }

void TSelectPatient::FormCreate() {
  log::LogMethod method("FormCreate");
  support::SetExitCode(1);

  auto& lv = listView();
  lv.setPacsHostName("127.0.0.1");
  lv.setPacsPort(0);
  lv.setPacsAET("ConquestSrv1");
  lv.setCallingAET("QuillharborPdf");
  lv.setTimeout(1000);
  lv.setAppendAsterixToQuery(true);
  lv.setInputCheck(INPUT_CHECK_NONE);
  lv.setInformationModel(INFORMATION_MODEL_PATIENT_ROOT);
  lv.setStudiesListView(ui_->ListView1);

  // Saved queries name patients: they stay in the user's own file, whatever
  // file the options come from.
  userStore_ = std::make_unique<settings::SettingsStore>(support::UserSettingsFileName());
  formStore_ = std::make_unique<settings::FormStore>(*userStore_, kSection, settings::ListItemKeys::Plain);
  bindStore();
  formStore_->formShowing();

  DicomOptionsForm_ = new TDicomOptions(support::OptionsSettingsFileName(), this);
  // The stored settings once more, over what the dialog's creation reset
  // (the import switch): the window shows what the administrator chose,
  // and at the end writes back that same value.
  DicomOptionsForm_->RestoreFormPlacement();
  // "Options Locked" is for a dialog that cannot store; the dialog shows it
  // again when it opens locked.
  if (auto* locked = DicomOptionsForm_->findChild<QLabel*>("Label1")) locked->hide();

  ui_->SDTPickStudyDate->setDate(QDate::currentDate());
  ui_->SDTPickBirthDate->setDate(QDate::currentDate());
  ui_->SDTPickProcDate->setDate(QDate::currentDate());
  ui_->SDTPickProcDate->setChecked(true);
  ui_->SCBSex->setCurrentIndex(3);
  for (QLabel* caption : findChildren<QLabel*>()) {
    if (auto* picker = qobject_cast<TCheckDatePicker*>(caption->buddy())) picker->setCaption(caption->text());
    // A screen reader announces the typing part of a combo on its own:
    // it carries the combo's caption too.
    if (auto* combo = qobject_cast<QComboBox*>(caption->buddy()); combo != nullptr && combo->lineEdit() != nullptr) {
      combo->lineEdit()->setAccessibleName(QString(caption->text()).remove('&').remove(':').trimmed());
    }
  }

  pdf_ = new QPdfDocument(this);
  ui_->ImageEnView1->setDocument(pdf_);
  ui_->ImageEnView1->setPageMode(QPdfView::PageMode::MultiPage);

  // Sizes from the font, not from pixels: the Linux default font is larger
  // than the one the arrangement was drawn for.
  const QFontMetrics metrics(font());
  // Heights in lines, few enough that the window still fits a 1366 x 768
  // screen with the 11 pt font many desktops use.
  ui_->Panel1->setMinimumSize(metrics.averageCharWidth() * 95, metrics.lineSpacing() * kResultLines);
  ui_->ListView1->setFixedHeight(metrics.lineSpacing() * 5);
  ui_->ListView1->setColumnWidth(0, 100);
  ui_->ListView1->setColumnWidth(1, 150);
  ui_->ListView1->setColumnWidth(2, 100);
  ui_->ListView1->setColumnWidth(3, 100);
  ui_->ListView1->header()->setMinimumSectionSize(metrics.horizontalAdvance("Accession number") + 16);
  ui_->ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (QComboBox* combo : {ui_->SCBStudyDescription, ui_->SCBSeriesDescription, ui_->ACBStudyDescription,
                           ui_->CBSeriesDescription, ui_->CBQueryDestinations}) {
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  ui_->SLFileName->hide();  // until a file is imported
  // Lists of fixed choices keep room for their longest one when the pages
  // are squeezed onto a small screen.
  for (QComboBox* choices : {ui_->SCBModality, ui_->SCBSex, ui_->ACBSex}) {
    choices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  }
  ui_->LNoData->hide();
  QSizePolicy keep = ui_->LNoData->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  ui_->LNoData->setSizePolicy(keep);
  ui_->Image1->setText("<b>Quillharbor</b>");
  ui_->Image2->setText("<b>Quillharbor</b>");
  for (int i = 0; i < ui_->PageControl1->count(); ++i) {
    pageTitles_.emplace_back(ui_->PageControl1->widget(i), ui_->PageControl1->tabText(i));
  }
  setPageShown(ui_->TabSheet3, false);

  connect(ui_->SBSearch, &QPushButton::clicked, this, [this] {
    userSearched_ = true;
    SBSearchClick();
  });
  connect(ui_->SBClear, &QPushButton::clicked, this, [this] { SBClearClick(); });
  // Enter on the "Search" page: in a search field it searches; on a button
  // it presses that button ("Continue", "Don't print"), never a search that
  // would drop the row the user picked.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), ui_->TabSheet1);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
      QWidget* focus = QApplication::focusWidget();
      if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
        if (button->isEnabled()) button->click();
        return;
      }
      auto& u = *ui_;
      for (QWidget* field : std::initializer_list<QWidget*> {u.SEPName, u.SEPid, u.SEAccessNr, u.SEReqProcId,
                                                             u.SESchedStatAET, u.SDTPickBirthDate, u.SDTPickStudyDate,
                                                             u.SDTPickProcDate, u.SCBSex, u.SCBModality}) {
        if (focus != nullptr && (focus == field || field->isAncestorOf(focus))) {
          userSearched_ = true;
          SBSearchClick();
          return;
        }
      }
    });
  }
  connect(ui_->Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(ui_->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(ui_->Button6, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(ui_->Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  ImportFileChooser = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent, "Import File"); };
  connect(ui_->SBImportFile, &QPushButton::clicked, this, [this] { SBImportFileClick(); });
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { SBImportFileClick(); });
  connect(ui_->About1, &QAction::triggered, this, [this] { About1Click(); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(ui_->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(ui_->btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
  connect(ui_->ImageEnMView1, &QListWidget::currentRowChanged, this, [this](int row) { showPageImage(row); });
  ui_->Image1->installEventFilter(this);
  ui_->Image2->installEventFilter(this);
  DebugArchiveChooser = [](QWidget* parent) {
    QFileDialog dialog(parent, TSelectPatient::tr("Save debug information"),
                       QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), "*.zip");
    dialog.setObjectName("dlgSaveDebugInfo");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("zip");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  // Connected after the store restored the slots: restoring selects the
  // remembered slot without loading its values.
  connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ui_->SaveColumnLayout, &QAction::triggered, this, [this] { SaveColumnLayoutClick(); });
  connect(ui_->DeviceSettings1, &QAction::triggered, this, [this] { DeviceSettings1Click(); });
  connect(ui_->CBQueryDestinations, &QComboBox::textActivated, this, [this] { CBQueryDestinationsChange(); });
  connect(ui_->CBQueryDestinations->lineEdit(), &QLineEdit::textEdited, this, [this] { CBQueryDestinationsChange(); });
  connect(ui_->CBStorageDestinations, &QComboBox::activated, this, [this] { CBStorageDestinationsChange(); });
  connect(ui_->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (ui_->PageControl1->widget(index) == ui_->TabSheet2) TabSheet2Show();
  });
  connect(ui_->SEPName, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!allCaps_) return;
    const QString capitals = asciiCapitals(text);
    if (capitals == text) return;
    const int cursor = ui_->SEPName->cursorPosition();
    ui_->SEPName->setText(capitals);
    ui_->SEPName->setCursorPosition(cursor);
  });
  // A backslash separates values in a query: typed into a search field it
  // would search for something else, or for nothing, without a word.
  for (QLineEdit* edit : {ui_->SEPName, ui_->SEPid, ui_->SEAccessNr, ui_->SEReqProcId, ui_->SESchedStatAET}) {
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
      if (!text.contains('\\')) return;
      const int cursor = edit->cursorPosition();
      QString without = text;
      without.remove('\\');
      edit->setText(without);
      edit->setCursorPosition(std::max(0, cursor - 1));
      log::message("Backslash removed from a search field");
      // Said in the search's own message line beside "Search", where it stays
      // until the next search: a tooltip vanishes at the next key (and on
      // some desktops showed as an empty box).
      ui_->LNoData->setText(kBackslashNotSearched);
      ui_->LNoData->show();
    });
  }
  connect(ui_->SLEStudyID, &QLineEdit::textChanged, this, [this] { CheckInputRequirementsSearchPatient(); });
  connect(ui_->ALEStudyId, &QLineEdit::textChanged, this, [this] { CheckInputRequirementsAddPatient(); });
  for (QComboBox* combo : {ui_->SCBStudyDescription, ui_->SCBSeriesDescription, ui_->ACBStudyDescription,
                           ui_->CBSeriesDescription}) {
    combo->lineEdit()->installEventFilter(this);
    connect(combo, &QComboBox::editTextChanged, this, [this, combo] { DescriptionChange(combo); });
  }
  connect(&lv, &TOrvanePatientSelectorListView::OnPatientSelected, this,
          [this](const TPatientData& patient) { OrvanePatientSelectorListView1PatientSelected(patient); });
  connect(&lv, &TOrvanePatientSelectorListView::OnSearchCompleted, this,
          [this] { OrvanePatientSelectorListView1SearchCompleted(); });
  connect(ui_->ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto selected = ui_->ListView1->selectedItems();
    ListView1SelectItem(selected.isEmpty() ? nullptr : selected.first(), !selected.isEmpty());
  });
  // Start-up may name the document after the window was made.
  connect(ui_->Edit1, &QLineEdit::textChanged, this, [this] {
    if (isVisible()) loadDocument();
  });

  UpdateDicomSettings();
  lv.setListTree(&fListTree);
}

void TSelectPatient::bindStore() {
  auto& s = *formStore_;
  auto& lv = listView();
  QComboBox* slotList = ui_->ComboBox1;
  s.addStringList(
      "ComboBox1.Items",
      [slotList] {
        std::vector<std::string> items;
        for (int i = 0; i < slotList->count(); ++i) items.push_back(slotList->itemText(i).toStdString());
        return items;
      },
      [slotList](const std::vector<std::string>& items) {
        slotList->clear();
        for (const auto& item : items) slotList->addItem(QString::fromStdString(item));
      });
  s.addInteger("ComboBox1.ItemIndex", [slotList] { return slotList->currentIndex(); },
               [slotList](int v) { slotList->setCurrentIndex(v); });
  QComboBox* query = ui_->CBQueryDestinations;
  s.addInteger("CBQueryDestinations.ItemIndex", [query] { return query->currentIndex(); },
               [query](int v) { query->setCurrentIndex(v); });
  s.addString("CBQueryDestinations.Text", [query] { return query->currentText().toStdString(); },
              [query](const std::string& v) { query->setEditText(QString::fromStdString(v)); });
  s.addEnumeration("OrvanePatientSelectorListView1.InformationModel", kModelIdentifiers,
                   [&lv] { return static_cast<int>(lv.InformationModel()); },
                   [&lv](int v) { lv.setInformationModel(static_cast<INFORMATION_MODEL>(v)); });
  s.addString("OrvanePatientSelectorListView1.PacsAET", [&lv] { return lv.PacsAET().toStdString(); },
              [&lv](const std::string& v) { lv.setPacsAET(QString::fromStdString(v)); });
  s.addString("OrvanePatientSelectorListView1.PacsHostName", [&lv] { return lv.PacsHostName().toStdString(); },
              [&lv](const std::string& v) { lv.setPacsHostName(QString::fromStdString(v)); });
  s.addInteger("OrvanePatientSelectorListView1.PacsPort", [&lv] { return static_cast<int>(lv.PacsPort()); },
               [&lv](int v) { lv.setPacsPort(static_cast<std::uint32_t>(v)); });
  s.addString("OrvanePatientSelectorListView1.CallingAET", [&lv] { return lv.CallingAET().toStdString(); },
              [&lv](const std::string& v) { lv.setCallingAET(QString::fromStdString(v)); });
  QComboBox* storage = ui_->CBStorageDestinations;
  s.addInteger("CBStorageDestinations.ItemIndex", [storage] { return storage->currentIndex(); },
               [storage](int v) { storage->setCurrentIndex(v); });
}

// Configures the list view from the destination row named `description`;
// false (and a line in the window when `report`) when there is none or its
// port is no number: the list view then keeps the connection it has.
void TSelectPatient::configureFromRow(const QString& description, bool report) {
  const auto row = DicomOptionsForm_->destination(description);
  if (!row) {
    if (report && !description.isEmpty()) {
      setupNotices_ << tr("The query source \"%1\" is not configured: Options > Settings").arg(description);
      querySourceNotices_ << setupNotices_.back();
    }
    return;
  }
  bool ok = false;
  const uint port = row->port.trimmed().toUInt(&ok);
  if (!ok) {
    if (report) {
      setupNotices_ << tr("The query source \"%1\" has no valid port (\"%2\"): Options > Settings")
                           .arg(row->description, row->port);
      querySourceNotices_ << setupNotices_.back();
    }
    return;
  }
  auto& lv = listView();
  lv.setPacsHostName(row->host);
  lv.setPacsPort(port);
  lv.setPacsAET(row->aet);
  lv.setTls(row->tls);
  if (const auto model = modelOfType(row->type)) lv.setInformationModel(*model);
  log::text("PacsHostName", row->host.toStdString());
  log::integer("PacsPort", port);
}

void TSelectPatient::UpdateDicomSettings() {
  log::LogMethod method("UpdateDicomSettings");
  auto& options = *DicomOptionsForm_;
  auto& lv = listView();
  setupNotices_.clear();
  querySourceNotices_.clear();
  lv.setCallingAET(options.text("LECallingAET"));
  bool ok = false;
  const int seconds = options.text("LETimeout").trimmed().toInt(&ok);
  lv.setTimeout(ok && seconds >= 0 ? static_cast<std::uint32_t>(seconds) * 1000 : 5000);
  log::integer("Timeout", lv.Timeout());

  QComboBox* query = ui_->CBQueryDestinations;
  {
    const QSignalBlocker blocker(query);
    // Replacing the items of an editable combo keeps its text.
    const QString text = query->currentText();
    query->clear();
    query->addItems(options.Q_destinations());
    query->setCurrentIndex(-1);
    query->setEditText(text);
    if (query->count() == 1) query->setCurrentIndex(0);
  }
  const bool chooseQuery = query->count() >= 2;
  query->setVisible(chooseQuery);
  ui_->LQuerySource->setVisible(chooseQuery);
  if (query->count() == 0) {
    setupNotices_ << tr("No query source is configured: Options > Settings");
  } else {
    // With a choice too: the list view searches the chosen source as its row
    // says today (its TLS above all), not as a value restored from before.
    configureFromRow(query->currentText(), !chooseQuery);
  }
  ui_->SBSearch->setEnabled(query->count() > 0);

  QComboBox* storage = ui_->CBStorageDestinations;
  {
    const QSignalBlocker blocker(storage);
    storage->clear();
    storage->addItems(options.S_destinations());
    if (storage->count() < 2) storage->setCurrentIndex(0);
    else storage->setCurrentIndex(-1);
  }
  const bool chooseStorage = storage->count() >= 2;
  storage->setVisible(chooseStorage);
  ui_->LDestination->setVisible(chooseStorage);
  noStorageDestination_ = storage->count() == 0;
  if (noStorageDestination_) {
    setupNotices_ << tr("No storage destination is configured, so the document cannot be stored: Options > Settings");
  } else if (!chooseStorage) {
    if (const auto row = options.destination(storage->currentText())) {
      options.setText("LEStorageHost", row->host);
      options.setText("LEStoragePort", row->port);
      options.setText("LEStorageAET", row->aet);
    }
  }

  setBold(ui_->SLEStudyIDLabel, options.checked("DOCBRequireStudyID"));
  setBold(ui_->SLStudyDescription, options.checked("DOCBRequireStudyDescription"));
  setBold(ui_->SLSeriesDescription, options.checked("DOCBRequireSeriesDescription"));
  updateNotice();
}

void TSelectPatient::applyLayout() {
  ui_->SGBMwl->setVisible(listView().InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST);
}

void TSelectPatient::setPageShown(QWidget* page, bool shown) {
  QTabWidget& pages = *ui_->PageControl1;
  if (!shown) {
    const int index = pages.indexOf(page);
    if (index >= 0) pages.removeTab(index);
    return;
  }
  if (pages.indexOf(page) >= 0) return;
  int position = 0;
  for (const auto& [each, title] : pageTitles_) {
    if (each == page) {
      pages.insertTab(position, page, title);
      return;
    }
    if (pages.indexOf(each) >= 0) ++position;
  }
}

void TSelectPatient::fitWindow() {
  // A fixed size that follows what the layout shows: the worklist layout is
  // shorter, the notice line adds its height.
  const auto relayout = [this] {
    for (QWidget* page : {ui_->TabSheet1, ui_->TabSheet2, ui_->TabSheet3}) {
      page->layout()->invalidate();
      page->layout()->activate();
    }
    ui_->PageControl1->updateGeometry();
    centralWidget()->layout()->invalidate();
    centralWidget()->layout()->activate();
    layout()->invalidate();
    layout()->activate();
  };
  // On a small screen, or a large scale (150 % of 1366 x 768 leaves about
  // 900 x 470 points), the result list gives up rows before anything else,
  // down to three: "Continue" must stay on the screen.
  const QFontMetrics metrics(font());
  const int room = forms::roomOnScreen(*this).height();
  // What the window would take without scrolling its pages (once they
  // scroll, the scroll area stands where the pages stood).
  const auto natural = [this] {
    QSize hint = sizeHint();
    if (pagesScroll_ != nullptr) hint += ui_->PageControl1->sizeHint() - pagesScroll_->sizeHint();
    return hint;
  };
  int lines = kResultLines;
  QWidget& list = listView();
  ui_->Panel1->setMinimumHeight(metrics.lineSpacing() * lines);
  list.setMaximumHeight(QWIDGETSIZE_MAX);
  relayout();
  while (room > 0 && natural().height() > room && lines > kFewestResultLines) {
    --lines;
    ui_->Panel1->setMinimumHeight(metrics.lineSpacing() * lines);
    list.setMaximumHeight(metrics.lineSpacing() * (lines + 1));  // the rows and the column titles
    relayout();
  }
  log::integer("Result list lines", lines);
  QSize wanted = natural();
  const QSize space = forms::roomOnScreen(*this);
  if (space.isValid() && (wanted.height() > space.height() || wanted.width() > space.width())) {
    // Still too large (every option on, at a large scale): the pages scroll
    // inside a window that fits, so that its title bar and menu stay on the
    // screen; the keyboard's focus scrolls what it reaches into view.
    if (pagesScroll_ == nullptr) {
      auto* central = qobject_cast<QBoxLayout*>(centralWidget()->layout());
      const int index = central->indexOf(ui_->PageControl1);
      central->removeWidget(ui_->PageControl1);
      pagesScroll_ = new QScrollArea(centralWidget());
      pagesScroll_->setObjectName("PagesScroll");
      pagesScroll_->setFrameShape(QFrame::NoFrame);
      pagesScroll_->setWidgetResizable(true);
      pagesScroll_->setWidget(ui_->PageControl1);
      central->insertWidget(index, pagesScroll_, 1);
      // Shown now, not at the next turn of the event loop: a page's controls
      // are asked whether they are visible right after this.
      ui_->PageControl1->show();
      pagesScroll_->show();
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    wanted = (wanted + QSize(bar, bar)).boundedTo(space);
  }
  setFixedSize(wanted);
}


void TSelectPatient::centreOnScreen() {
  fitWindow();
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The fixed size, not geometry(): on X11 a new window's geometry tells the
  // designed size until the server has confirmed the resize.
  QSize outer = minimumSize();
  if (const QWindow* window = windowHandle()) {
    const QMargins frame = window->frameMargins();
    outer += QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  }
  const QRect area = screen->availableGeometry();
  // A window taller than the screen keeps its title bar on it.
  const int x = area.left() + std::max(0, (area.width() - outer.width()) / 2);
  const int y = area.top() + std::max(0, (area.height() - outer.height()) / 2);
  move(x, y);
}

void TSelectPatient::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  FormShow();
  refreshWaitingLine();
  centreOnScreen();
  forms::keepFrameOnScreenOnceFramed(*this);
  startDocumentMatching();
  // Once the event loop runs again the window is on the screen with its
  // document: the moment a user waits for after printing.
  QTimer::singleShot(0, this, [this, centred = minimumSize()] {
    // Layout requests handled by the loop may still have changed the size.
    if (minimumSize() != centred) centreOnScreen();
    log::text("Window shown and PDF loaded",
              QString("%1 pages, at %2,%3 size %4x%5, epoch ms %6")
                  .arg(pdf_->pageCount())
                  .arg(x())
                  .arg(y())
                  .arg(width())
                  .arg(height())
                  .arg(QDateTime::currentMSecsSinceEpoch())
                  .toStdString());
  });
}

void TSelectPatient::FormShow() {
  log::LogMethod method("FormShow");
  auto& options = *DicomOptionsForm_;
  raise();
  applyLayout();
  const bool saveQueries = options.checked("DOCBSaveQueries");
  ui_->SaveQueriesGroupbox->setVisible(saveQueries);
  log::boolean("SavedQueries.checked", saveQueries);
  QTabWidget& pages = *ui_->PageControl1;
  setPageShown(ui_->TabSheet2, options.checked("DOCBAddNewPatients"));
  setPageShown(ui_->TabSheet3, DebugMode);
  setPageShown(ui_->TabSheet1, true);
  allCaps_ = options.checked("DOCBAllCaps");
  pages.setCurrentWidget(ui_->TabSheet1);
  auto fill = [](QComboBox* combo, const QStringList& items) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
  };
  fill(ui_->SCBSeriesDescription, options.seriesDescriptions());
  fill(ui_->CBSeriesDescription, options.seriesDescriptions());
  fill(ui_->SCBStudyDescription, options.studyDescriptions());
  fill(ui_->ACBStudyDescription, options.studyDescriptions());
  const bool import = options.checked("DOCBImportSourceDoc");
  ui_->SBImportFile->setVisible(import);
  ui_->Button1->setVisible(import);
  SBClearClick();
  loadDocument();
  options.setDocumentFile(ui_->Edit1->text());
}

void TSelectPatient::loadDocument() {
  const QString file = documentFile();
  log::text("Pdffilename", file.toStdString());
  pdf_->close();
  const auto error = pdf_->load(file);
  if (error != QPdfDocument::Error::None || pdf_->pageCount() < 1) {
    log::error("PDF not loaded: " + file.toStdString() + " (error " + std::to_string(static_cast<int>(error)) + ")");
    if (documentNotice_.isEmpty()) documentNotice_ = tr("The printed document could not be read, so it cannot be stored.");
    updateNotice();
    CheckInputRequirementsSearchPatient();
    return;
  }
  ui_->LPageCount->setText(tr("Pages : %1").arg(pdf_->pageCount()));
}

void TSelectPatient::documentNotReadable(const QString& text) {
  log::text("Document not readable", text.toStdString());
  documentNotice_ = text;
  updateNotice();
  CheckInputRequirementsSearchPatient();
}

QString TSelectPatient::noticeText() const { return ui_->LNotice->isHidden() ? QString() : ui_->LNotice->text(); }

void TSelectPatient::refreshWaitingLine() {
  // The spooler may deliver while the window is open: the line follows the
  // spool folder, not a timer.
  if (findChild<QFileSystemWatcher*>("SpoolWatcher") == nullptr) {
    auto* watcher = new QFileSystemWatcher(this);
    watcher->setObjectName("SpoolWatcher");
    const QString folder = QString::fromStdString(support::SpoolFolder());
    if (QFileInfo(folder).isDir()) watcher->addPath(folder);
    // A spooler moves what an archive refused from the spool to Failed.
    const QString failed = QString::fromStdString(support::FailedFolder());
    if (QFileInfo(failed).isDir()) watcher->addPath(failed);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { refreshWaitingLine(); });
    connect(ui_->LNotStored, &QLabel::linkActivated, this, [this](const QString& link) { notStoredLinkActivated(link); });
  }
  const int notStored = support::DocumentsNotStored();
  if (notStored != notStored_) {
    notStored_ = notStored;
    const QString folder = QString::fromStdString(support::FailedFolder());
    ui_->LNotStored->setText(tr("%1: <a href=\"open\">see %2</a> &nbsp; <a href=\"dismiss\">Dismiss</a>")
                                 .arg(QString::fromStdString(support::NotStoredLine(notStored)).toHtmlEscaped(),
                                      folder.toHtmlEscaped()));
    ui_->LNotStored->setVisible(notStored > 0);
    log::integer("Documents not stored", notStored);
    if (notStored > 0) announce(*ui_->LNotStored);
    if (isVisible()) fitWindow();
  }
  const QString line = QString::fromStdString(support::WaitingDocumentsLine());
  if (line == waitingLine_) return;
  waitingLine_ = line;
  log::text("Waiting in the spool", line.toStdString());
  updateNotice();
}

void TSelectPatient::notStoredLinkActivated(const QString& link) {
  log::LogMethod method("notStoredLinkActivated");
  log::text("Link", link.toStdString());
  if (link == "open") {
    const QString folder = QString::fromStdString(support::FailedFolder());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) log::warning("No program opened " + folder.toStdString());
  }
  support::DismissDocumentsNotStored();
  refreshWaitingLine();
}

void TSelectPatient::updateNotice() {
  QStringList lines = setupNotices_;
  if (!documentNotice_.isEmpty()) lines.prepend(documentNotice_);
  if (!waitingLine_.isEmpty()) lines.append(waitingLine_);
  ui_->LNotice->setText(lines.join('\n'));
  ui_->LNotice->setVisible(!lines.isEmpty());
  if (isVisible()) fitWindow();
}

void TSelectPatient::CBQueryDestinationsChange() {
  log::LogMethod method("CBQueryDestinationsChange");
  QComboBox* query = ui_->CBQueryDestinations;
  const QString text = query->currentText();
  log::text("CBQueryDestinations", text.toStdString());
  setupNotices_.removeIf([this](const QString& line) { return querySourceNotices_.contains(line); });
  querySourceNotices_.clear();
  const bool known = DicomOptionsForm_->destination(text).has_value();
  const int before = setupNotices_.size();
  configureFromRow(text, true);
  const bool configured = known && setupNotices_.size() == before;
  updateNotice();
  if (!configured) return;
  FormShow();
  const QSignalBlocker blocker(query);
  const int index = query->findText(text, Qt::MatchFixedString);
  if (index >= 0) query->setCurrentIndex(index);
  else query->setEditText(text);
}

void TSelectPatient::CBStorageDestinationsChange() {
  log::LogMethod method("CBStorageDestinationsChange");
  auto& options = *DicomOptionsForm_;
  if (const auto row = options.destination(ui_->CBStorageDestinations->currentText())) {
    options.setText("LEStorageHost", row->host);
    options.setText("LEStoragePort", row->port);
    options.setText("LEStorageAET", row->aet);
    options.formStore().SaveFormPlacement();
  }
  CheckInputRequirementsSearchPatient();
}

void TSelectPatient::DeviceSettings1Click() {
  log::LogMethod method("DeviceSettings1Click");
  // "Cancel" changed nothing: the patient picked and every field typed stay.
  if (DicomOptionsForm_->exec() != QDialog::Accepted) return;
  UpdateDicomSettings();
  FormShow();
}

void TSelectPatient::TabSheet2Show() {
  log::LogMethod method("TabSheet2Show");
  auto& options = *DicomOptionsForm_;
  ui_->ADTPickBirthDate->setDate(QDate::currentDate());
  setBold(ui_->ALEStudyIdLabel, options.checked("DOCBRequireStudyID"));
  setBold(ui_->ALStudyDescription, options.checked("DOCBRequireStudyDescription"));
  setBold(ui_->LSeriesDescription, options.checked("DOCBRequireSeriesDescription"));
  // What the page requires decides "Continue" from the moment it shows, not
  // from the first key typed into one of its fields.
  CheckInputRequirementsAddPatient();
}

void TSelectPatient::Button5Click() {
  log::LogMethod method("Button5Click");
  if (storing_) return;
  // Start-up removes the print file once the window has closed.
  support::SetExitCode(0);
  platform::notifier().show(platform::Notifier::Kind::Warning, support::kProductName,
                            tr("Printing cancelled").toStdString());
  mayClose_ = true;
  close();
}

void TSelectPatient::Button7Click() {
  log::LogMethod method("Button7Click");
  if (storing_) return;
  if (noStorageDestination_) {
    // Closing would leave a header that names no archive.
    const std::string text =
        tr("No storage destination is configured, so the document cannot be stored: Options > Settings").toStdString();
    log::text("Continue refused", text);
    platform::notifier().show(platform::Notifier::Kind::Error, support::kProductName, text);
    return;
  }
  // A document without a patient would sit in the archive where nobody
  // finds it.
  if (ui_->AEPatientName->text().trimmed().isEmpty() || ui_->AEPatientId->text().trimmed().isEmpty()) {
    const std::string text = tr("Please enter the patient's name and ID").toStdString();
    log::text("Continue refused", text);
    platform::notifier().show(platform::Notifier::Kind::Error, support::kProductName, text);
    return;
  }
  if (!confirmPatient(ui_->AEPatientName->text(), ui_->AEPatientId->text())) return;
  // The typed patient's document is stored like one found by a search; the
  // header beside the print file records the typed values as well.
  const TSendParameters params = GatherAddPatientParameters();
  support::PrepareHeader(params);
  storeDocument(params, destinationName(params));
  mayClose_ = true;
  close();
}

TSendParameters TSelectPatient::GatherAddPatientParameters() const {
  log::LogMethod method("GatherAddPatientParameters");
  auto& u = *ui_;
  auto& options = *DicomOptionsForm_;
  TSendParameters p;
  // The destination chosen last on the "Search" page, or the only one.
  p.StoragePacsHost = options.text("LEStorageHost").toStdString();
  p.StoragePacsAet = options.text("LEStorageAET").toStdString();
  p.StoragePacsPort = options.text("LEStoragePort").trimmed().toStdString();
  p.Tls = options.tlsForAddress(options.text("LEStorageHost"), options.text("LEStoragePort"),
                                options.text("LEStorageAET"));
  log::text("StoragePacsHost", p.StoragePacsHost);
  log::text("StoragePacsAet", p.StoragePacsAet);
  p.CallingAET = options.text("LECallingAET").toStdString();
  p.TimeOut = options.text("LETimeout").trimmed().toStdString();
  p.Compression = COMPRESSION_NONE;
  // A typed patient comes from no worklist item: built as one from the
  // worklist, the object would take the (empty) item's referring physician
  // over the typed one.
  p.InformationModel = listView().InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST
                           ? INFORMATION_MODEL_PATIENT_ROOT
                           : listView().InformationModel();
  // The header names an imported document, so that it is not lost with it.
  p.SourceFile = importFile_.toStdString();

  TDataSetParameters& d = p.DataSetParameters;
  d.PatientName_0010_0010 = u.AEPatientName->text().toStdString();
  d.PatientID_0010_0020 = u.AEPatientId->text().toStdString();
  d.PatientBirthDate_0010_0030 = u.ADTPickBirthDate->dicomDate().toStdString();
  static const char* const sexes[] = {"M", "F", "O"};
  const int sex = u.ACBSex->currentIndex();
  d.PatientSex_0010_0040 = sex >= 0 && sex < 3 ? sexes[sex] : "";
  d.StudyID_0020_0010 = u.ALEStudyId->text().toStdString();
  d.StudyDescription_0008_1030 = u.ACBStudyDescription->currentText().toStdString();
  d.SeriesNumber_0020_0011 = u.ALESeriesNumber->text().toStdString();
  d.SeriesDescription_0008_103E = u.CBSeriesDescription->currentText().toStdString();
  d.StudyReferringPhysicianName_0008_0090 = u.ALERefPhysician->text().toStdString();
  d.OperatorsName_0008_1070 = u.ALEOperatorname->text().toStdString();
  d.DefaultInstitutionName = options.text("LEInstitutionName").toStdString();
  d.DefaultStationName_0008_1010 = options.text("LEStationName").toStdString();
  d.ImageNumber_0020_0013 = "1";
  d.PDFFile = u.Edit1->text().toStdString();
  log::text("PDFFile", d.PDFFile);
  return p;
}

void TSelectPatient::About1Click() {
  log::LogMethod method("About1Click");
  // Not modal: the user may go on working with the About box open.
  (new TAboutBox(this))->show();
}

void TSelectPatient::sessionEnded() {
  log::LogMethod method("sessionEnded");
  mayClose_ = true;
  // A document being stored is finished first ("Continue" closes the
  // window then): stopping in the middle would leave part of it stored.
  if (storing_) return;
  close();
}

void TSelectPatient::closeEvent(QCloseEvent* event) {
  if (storing_) {
    event->ignore();
    return;
  }
  if (!mayClose_) {
    // The window manager closes windows without a close button too; the
    // document would be gone without a word.
    const int answer = platform::notifier().askYesNo(support::kProductName, tr("Discard this document?").toStdString(), 0,
                                                     platform::Notifier::kNo);
    if (answer != platform::Notifier::kYes) {
      event->ignore();
      return;
    }
    support::SetExitCode(0);
    mayClose_ = true;
  }
  formStore_->formClosed();
  event->accept();
}

bool TSelectPatient::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == ui_->Image1 && (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier)) {
      Image1Click();
    } else if (watched == ui_->Image2 && (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier)) {
      // Test values replace a typed patient: never on a plain click.
      Image2Click();
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    LastDescriptionKey = key == Qt::Key_Backspace ? kBackspace : (key & 0xFFFF);
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace qh::forms
