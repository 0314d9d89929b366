/*
 * Edits the DICOM options kept in a settings file: network destinations, matching rules, default
 * descriptions and capture settings. A FormStore binds most widgets to named properties of one
 * section; destination cells, rules, resolution and per-row TLS are read and written directly.
 * Rows are numbered as in a table with a header row: row 0 is the header and destination r sits in
 * grid row r - 1. The editors below the table mirror the selected row and write typing back into
 * it, with loading_ stopping that while they are filled. Closing without "Ok" reloads the file's
 * values, and every show reloads them again.
 */
#include "DicomOptionsForm.h"

#include "ScreenRoom.h"

#include <algorithm>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QScreen>
#include <QGuiApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "settings/TlsSettings.h"
#include "settings/ValueForms.h"
#include "support/AppFolders.h"
#include "support/DataSetBuilding.h"
#include "support/Sending.h"
#include "TlsSettingsForm.h"
#include "Translations.h"
#include "ui_DicomOptionsForm.h"

// Lets a row's TTlsParameters ride in a QVariant on its first cell under kTlsRole.
Q_DECLARE_METATYPE(qh::toolkit::TTlsParameters)

namespace qh::forms {

namespace {

// A row's TLS travels with the row, so that a renamed destination keeps it.
constexpr int kTlsRole = Qt::UserRole + 1;

// The section that the FormStore properties, the Cell_ keys and the language check all use.
constexpr const char* kSection = "DicomOptions";
constexpr int kMaxRows = 10000;  // a damaged row count must not build a table without end
// verify records reachability only for rows 1 to 255; later rows are still checked and named in
// the tooltip but never drawn red.
constexpr int kMaxMarkedRow = 255;

// Destination rows drawn red while "Verify" found them unreachable.
class DestinationDelegate final : public QStyledItemDelegate {
 public:
  // Keeps a reference to the dialog and asks it for every cell's colour, so the dialog must
  // outlive this delegate, which the table owns as its parent.
  DestinationDelegate(const TDicomOptions& dialog, QObject* parent) : QStyledItemDelegate(parent), dialog_(dialog) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool selected = option->state & QStyle::State_Selected;
    // The view's rows count from 0 and the dialog's from 1; the same colour for plain and
    // highlighted text keeps an unreachable row red while it is selected.
    const QColor colour = dialog_.rowTextColor(index.row() + 1, selected);
    option->palette.setColor(QPalette::Text, colour);
    option->palette.setColor(QPalette::HighlightedText, colour);
  }

 private:
  const TDicomOptions& dialog_;
};

// The search field of a matching rule. The cell itself holds the field, so
// that a screen reader reads it with the table; the always-open combo box
// is how it is shown and chosen.
class FieldDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Offers every search field, with its key as item data. The editor stays open as a persistent
  // editor, so each change of choice is committed at once; the cast is needed because commitData
  // is a non-const signal emitted from a const method.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* field = new QComboBox(parent);
    for (const matching::Field f : matching::kFields) field->addItem(matching::captionOf(f), matching::keyOf(f));
    // Rules are numbered from 1 for the screen reader, as they are in the dialog's messages.
    field->setAccessibleName(TDicomOptions::tr("Search field of rule %1").arg(index.row() + 1));
    connect(field, &QComboBox::currentIndexChanged, this, [this, field] {
      emit const_cast<FieldDelegate*>(this)->commitData(field);
    });
    return field;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* field = static_cast<QComboBox*>(editor);
    // Without the blocker, choosing the stored entry would fire the commit and write the model
    // while it is being read. A key that no entry carries gives index -1, an empty box.
    const QSignalBlocker quiet(field);
    field->setCurrentIndex(field->findData(index.data(Qt::UserRole)));
  }
  // The key goes to UserRole, which rulesInTable reads, and the caption to DisplayRole, which is
  // the cell's own text.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const auto* field = static_cast<QComboBox*>(editor);
    model->setData(index, field->currentData(), Qt::UserRole);
    model->setData(index, field->currentText(), Qt::DisplayRole);
  }
};

// The texts of a list widget in their shown order.
QStringList itemsOf(const QListWidget& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
  return items;
}

// Uses the dialog's 1-based row numbers: the first destination's type is "Cell_1_4".
std::string cellKey(int row, int column) { return "Cell_" + std::to_string(row) + "_" + std::to_string(column); }

}  // namespace

TDicomOptions::TDicomOptions(const std::string& settingsFile, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DicomOptions>()) {
  log::LogMethod method("TDicomOptions.FormCreate");
  ui_->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  ui_->PageControl1->setCurrentIndex(1);

  QTableWidget& grid = *ui_->StringGrid1;
  grid.setColumnCount(5);
  grid.setHorizontalHeaderLabels({tr("Description"), tr("Host"), tr("Port"), tr("Aet"), tr("Type")});
  // The design's widths and heights were drawn for a smaller font than a
  // Linux desktop's: a column is at least as wide as its title, the type
  // column as its longest type, a row as tall as a line of text.
  const QFontMetrics metrics(grid.font());
  QHeaderView& titles = *grid.horizontalHeader();
  // The title must fit between the header's margins on both sides, and a type between the focus
  // frame's margins plus 4 pixels of room.
  const int titleMargin = 2 * titles.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &titles);
  const int cellMargin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 4;
  const int widths[] = {93, 64, 63, 103, 106};
  for (int c = 0; c < 5; ++c) {
    // A column keeps its designed width unless its title needs more. For example, a title
    // measuring 80 pixels with an 8-pixel margin needs 88, so the designed 93 stays.
    int width = std::max(widths[c], QFontMetrics(titles.font()).horizontalAdvance(
                                        grid.horizontalHeaderItem(c)->text()) + titleMargin);
    if (c == 4) {
      // The type column is also widened to fit every entry of kTypes, so no type is cut.
      for (const QString& type : kTypes) width = std::max(width, metrics.horizontalAdvance(type) + cellMargin);
    }
    grid.setColumnWidth(c, width);
  }
  // A row is 24 pixels high, or the line spacing plus 6 when that is larger: a 20-pixel line gives
  // 26.
  grid.verticalHeader()->setDefaultSectionSize(std::max(24, metrics.lineSpacing() + 6));
  // Width the dialog has beyond the columns goes to names and hosts, the
  // texts that are cut first.
  titles.setSectionResizeMode(0, QHeaderView::Stretch);
  titles.setSectionResizeMode(1, QHeaderView::Stretch);
  grid.verticalHeader()->hide();
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.setSelectionMode(QAbstractItemView::SingleSelection);
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid.setItemDelegate(new DestinationDelegate(*this, &grid));
  // setRowCount creates items only for rows beyond the present count, so emptying the grid first
  // lets every row get its five items and a default TLS.
  grid.setRowCount(0);
  setRowCount(3);  // two destinations until a stored row count says otherwise
  // Four destinations in view, more by scrolling: the dialog must fit a
  // small laptop screen with everything below the table.
  grid.setFixedHeight(titles.sizeHint().height() + 4 * grid.verticalHeader()->defaultSectionSize() +
                      2 * grid.frameWidth());
  // Named like the group they stand in, as their editors are.
  ui_->LBDefaultStudyDescription->setAccessibleName(ui_->LBDefaultStudyDescription->parentWidget()->property("title").toString());
  ui_->LBDefaultSeriesDescription->setAccessibleName(ui_->LBDefaultSeriesDescription->parentWidget()->property("title").toString());
  for (QListWidget* list : {ui_->LBDefaultStudyDescription, ui_->LBDefaultSeriesDescription}) {
    // Tall enough for four lines of text plus the frame above and below.
    list->setMinimumHeight(4 * QFontMetrics(list->font()).lineSpacing() + 2 * list->frameWidth());
  }
  // A description's editor gets the room, "+" and "-" only what they show.
  for (QLineEdit* editor : {ui_->EDefStudyDescription, ui_->EDefSeriesDescription}) {
    // Room for about sixteen average characters.
    editor->setMinimumWidth(16 * QFontMetrics(editor->font()).averageCharWidth());
  }
  // A whole AE title (16 characters, mostly capitals) in view, and as much
  // of a name beside it, also where a longer caption takes the group's room.
  for (QLineEdit* editor : {ui_->LECallingAET, ui_->LEInstitutionName, ui_->LEStationName}) {
    // Sixteen capitals, the frame on both sides, and 8 more pixels.
    editor->setMinimumWidth(QFontMetrics(editor->font()).horizontalAdvance(QString(16, 'X')) +
                            2 * editor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
  }
  for (QPushButton* button : {ui_->Button1, ui_->BDelDefaultStudyDescription, ui_->Button3, ui_->Button4}) {
    // At most three line heights wide, so the editor beside a button keeps the rest.
    button->setMaximumWidth(3 * QFontMetrics(button->font()).lineSpacing());
  }

  typeGroup_ = new QButtonGroup(this);
  // The ids are indices into kTypes: writeTypeCell stores kTypes[id], and selectRow checks button
  // 3 for any type it does not find among the first three.
  typeGroup_->addButton(ui_->RadioGroup1Item0, 0);
  typeGroup_->addButton(ui_->RadioGroup1Item1, 1);
  typeGroup_->addButton(ui_->RadioGroup1Item2, 2);
  typeGroup_->addButton(ui_->RadioGroup1Item3, 3);
  storageTypeGroup_ = new QButtonGroup(this);
  // Id 1 is the page-image storage that storageTypeChanged and the resolution depend on.
  storageTypeGroup_->addButton(ui_->StorageTypeRBItem0, 0);
  storageTypeGroup_->addButton(ui_->StorageTypeRBItem1, 1);
  // Digits only; an empty field is also accepted.
  ui_->LETimeout->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
  ui_->LEPollInterval->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));

  store_ = std::make_unique<settings::SettingsStore>(settingsFile);
  // A failed write locks the dialog; the lock takes effect at the next show, which disables "Ok".
  store_->onWriteError = [this](const std::string&) { locked_ = true; };
  // The administrator's machine-wide file is read by every user but written
  // by few: those who cannot write it see the dialog locked from its first
  // opening, not only after their changes were lost on a failed save.
  if (std::string why; !store_->writable(&why)) {
    // writable fills why with the reason, which goes only to the log; the user sees the warning at
    // showEvent.
    locked_ = true;
    log::text("Options Locked", why);
  }
  formStore_ = std::make_unique<settings::FormStore>(*store_, kSection, settings::ListItemKeys::Bracketed);
  // The properties are registered here, before the first restore below reads them into the
  // widgets.
  bindStore();

  connect(&grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    // The grid's 0-based row becomes the dialog's row; -1, given when the current cell is cleared,
    // is ignored.
    if (row >= 0) selectRow(row + 1);
  });
  // Typing in an editor changes the selected row's cell in that column. Nothing is written with no
  // row selected (0), or while loading_ is set as selectRow fills the editors from a row.
  auto editorWrites = [this](QLineEdit* editor, int column) {
    connect(editor, &QLineEdit::textChanged, this, [this, column](const QString& text) {
      const int row = selectedRow();
      if (row > 0 && !loading_) ui_->StringGrid1->item(row - 1, column)->setText(text);
    });
  };
  editorWrites(ui_->LEDescription, 0);
  editorWrites(ui_->LEHostname, 1);
  editorWrites(ui_->LEPort, 2);
  editorWrites(ui_->LEAET, 3);
  connect(typeGroup_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    // idToggled fires for the button turned off as well; only the one turned on writes the type.
    if (on) writeTypeCell();
  });
  connect(storageTypeGroup_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) storageTypeChanged();
  });
  connect(ui_->BAddDestination, &QPushButton::clicked, this, [this] { addDestination(); });
  connect(ui_->BRemoveDestination, &QPushButton::clicked, this, [this] { removeDestination(); });
  connect(ui_->BVerifyDestination, &QPushButton::clicked, this, [this] { verify(); });
  connect(ui_->BTlsDestination, &QPushButton::clicked, this, [this] { editTls(); });
  connect(ui_->DOBSave, &QPushButton::clicked, this, [this] { save(); });
  connect(ui_->DOBClose, &QPushButton::clicked, this, [this] { reject(); });

  // Add appends the editor's text, even when empty. Remove deletes the current item, and with none
  // it deletes a null pointer, which does nothing. Clicking an item copies its text into the
  // editor. Only textEdited, which setText does not emit, renames the selected item, so the copy
  // made by a click never writes back.
  auto descriptionList = [this](QListWidget* list, QLineEdit* editor, QPushButton* add, QPushButton* remove) {
    connect(add, &QPushButton::clicked, this, [list, editor] { list->addItem(editor->text()); });
    connect(remove, &QPushButton::clicked, this, [list] { delete list->currentItem(); });
    connect(list, &QListWidget::itemClicked, this, [editor](QListWidgetItem* item) { editor->setText(item->text()); });
    connect(editor, &QLineEdit::textEdited, this, [list](const QString& text) {
      if (auto* item = list->currentItem(); item && item->isSelected()) item->setText(text);
    });
  };
  ui_->SGMatchingRules->horizontalHeader()->setStretchLastSection(true);
  ui_->SGMatchingRules->setItemDelegateForColumn(0, new FieldDelegate(ui_->SGMatchingRules));
  ui_->SGMatchingRules->verticalHeader()->hide();
  connect(ui_->BAddRule, &QPushButton::clicked, this, [this] {
    // A new rule searches the patient ID with an empty expression; the cursor goes to its
    // expression cell to be filled in.
    addRule({matching::Field::PatientId, ""});
    ui_->SGMatchingRules->setCurrentCell(ui_->SGMatchingRules->rowCount() - 1, 1);
  });
  connect(ui_->BRemoveRule, &QPushButton::clicked, this, [this] {
    // Without a current row (-1) nothing is removed.
    if (const int row = ui_->SGMatchingRules->currentRow(); row >= 0) ui_->SGMatchingRules->removeRow(row);
  });
  connect(ui_->BRuleUp, &QPushButton::clicked, this, [this] { moveRule(-1); });
  connect(ui_->BRuleDown, &QPushButton::clicked, this, [this] { moveRule(1); });
  connect(ui_->BDefaultRules, &QPushButton::clicked, this, [this] {
    // Replaces the whole table with the default rules.
    ui_->SGMatchingRules->setRowCount(0);
    for (const auto& rule : matching::defaultRules()) addRule(rule);
  });
  connect(ui_->BTryRules, &QPushButton::clicked, this, [this] { tryRules(); });

  descriptionList(ui_->LBDefaultStudyDescription, ui_->EDefStudyDescription, ui_->Button1,
                  ui_->BDelDefaultStudyDescription);
  descriptionList(ui_->LBDefaultSeriesDescription, ui_->EDefSeriesDescription, ui_->Button3, ui_->Button4);

  // Creation: settings, table, lists.
  formStore_->RestoreFormPlacement();
  loadMatchingRules();
  ui_->SEResolution->setValue(storedResolution());
  // Runs after the restore above has set the row count through setRowCount, so every cell filled
  // here already has an item. The lists are built from the filled table, and the storage copy
  // needs those lists.
  loadDestinationTable();
  rebuildDestinationLists();
  copySingleStorageDestination();
  ui_->StorageTypeRB->setEnabled(true);
  // Hidden and unchecked here, after the restore above has set it.
  ui_->DOCBImportSourceDoc->hide();
  ui_->DOCBImportSourceDoc->setChecked(false);
  // A row count of 1 is the header alone: no destination to remove.
  if (rowCount() <= 1) ui_->BRemoveDestination->setEnabled(false);
  // With no calling AE title stored, the product name is used.
  if (ui_->LECallingAET->text().isEmpty()) ui_->LECallingAET->setText(support::kProductName);
}

TDicomOptions::~TDicomOptions() { formStore_->formDestroying(); }

void TDicomOptions::bindStore() {
  settings::FormStore& s = *formStore_;
  // Each entry pairs a property name with a getter and a setter over one widget; the FormStore
  // stores and restores through these.
  auto text = [&s](const char* property, QLineEdit* edit) {
    s.addString(property, [edit] { return edit->text().toStdString(); },
                [edit](const std::string& v) { edit->setText(QString::fromStdString(v)); });
  };
  auto check = [&s](const char* property, QCheckBox* box) {
    s.addBoolean(property, [box] { return box->isChecked(); }, [box](bool v) { box->setChecked(v); });
  };
  auto list = [&s](const char* property, QListWidget* widget) {
    s.addStringList(
        property,
        [widget] {
          std::vector<std::string> items;
          for (const auto& item : itemsOf(*widget)) items.push_back(item.toStdString());
          return items;
        },
        [widget](const std::vector<std::string>& items) {
          widget->clear();
          for (const auto& item : items) widget->addItem(QString::fromStdString(item));
        });
  };
  text("LEStorageHost.Text", ui_->LEStorageHost);
  text("LEStoragePort.Text", ui_->LEStoragePort);
  text("LEStorageAET.Text", ui_->LEStorageAET);
  // Kept in fields only so that they are written back as they were read; nothing else here uses
  // them.
  s.addInteger("StringGrid1.FixedRows", [this] { return fixedRows_; }, [this](int v) { fixedRows_ = v; });
  s.addInteger("StringGrid1.FixedCols", [this] { return fixedCols_; }, [this](int v) { fixedCols_ = v; });
  // Restoring calls setRowCount, which clamps the stored count and gives new rows their items
  // before loadDestinationTable fills them.
  s.addInteger("StringGrid1.RowCount", [this] { return rowCount(); }, [this](int v) { setRowCount(v); });
  check("DOCBAddNewPatients.Checked", ui_->DOCBAddNewPatients);
  check("DOCBAllCaps.Checked", ui_->DOCBAllCaps);
  check("DOCBAppenStar.Checked", ui_->DOCBAppenStar);
  check("DOCBDisableRasterEMF.Checked", ui_->DOCBDisableRasterEMF);
  check("DOCBSaveQueries.Checked", ui_->DOCBSaveQueries);
  check("DOCBStoreText.Checked", ui_->DOCBStoreText);
  text("LECallingAET.Text", ui_->LECallingAET);
  text("LEStationName.Text", ui_->LEStationName);
  text("LEInstitutionName.Text", ui_->LEInstitutionName);
  text("LEPollInterval.Text", ui_->LEPollInterval);
  text("LETimeout.Text", ui_->LETimeout);
  s.addInteger("StorageTypeRB.ItemIndex", [this] { return storageTypeGroup_->checkedId(); },
               [this](int v) {
                 // An id without a button leaves the current choice; checkedId gives -1 when none
                 // is checked.
                 if (auto* b = storageTypeGroup_->button(v)) b->setChecked(true);
               });
  list("LBDefaultSeriesDescription.Items", ui_->LBDefaultSeriesDescription);
  list("LBDefaultStudyDescription.Items", ui_->LBDefaultStudyDescription);
  s.addInteger("DOCBLanguage.ItemIndex", [this] { return ui_->DOCBLanguage->currentIndex(); },
               [this](int v) {
                 // Accepts -1, which clears the choice, up to the last entry; other values leave
                 // the list as it is.
                 if (v >= -1 && v < ui_->DOCBLanguage->count()) ui_->DOCBLanguage->setCurrentIndex(v);
               });
  check("DOCBPatientIDForStudyID.Checked", ui_->DOCBPatientIDForStudyID);
  check("DOCBCombineFiles.Checked", ui_->DOCBCombineFiles);
  check("DOCBImportSourceDoc.Checked", ui_->DOCBImportSourceDoc);
  check("DOCBRequireSeriesDescription.Checked", ui_->DOCBRequireSeriesDescription);
  check("DOCBRequireStudyDescription.Checked", ui_->DOCBRequireStudyDescription);
  check("DOCBRequireStudyID.Checked", ui_->DOCBRequireStudyID);
  text("EMFConversionFlags.Text", ui_->EMFConversionFlags);
  // Runs once the stored values are in the widgets.
  s.onAfterRestore = [this] { afterRestore(); };
}

void TDicomOptions::afterRestore() {
  // Nothing chosen yet: the list shows the language the windows follow (the
  // locale's), so that "Ok" does not change it behind the user's back.
  if (!store_->read(kSection, "DOCBLanguage_ItemIndex")) {
    const Language shown = LanguageOfTheLocale();
    // Japanese is entry 1, German entry 2, and any other locale entry 0.
    ui_->DOCBLanguage->setCurrentIndex(shown == Language::Japanese ? 1 : shown == Language::German ? 2 : 0);
  }
  // A station name template names the workstation: the remote client when
  // the program runs in a remote session, else this host.
  QString station = ui_->LEStationName->text();
  // Only the first "%HOSTNAME%", found in any case, is replaced; 10 is its length. For example,
  // "WS-%hostname%" on a host named ward3 becomes "WS-ward3". The host name is cut to 256
  // characters, and "localhost" stands in when both names are empty. The editor then holds the
  // resolved name.
  const int at = station.indexOf("%HOSTNAME%", 0, Qt::CaseInsensitive);
  if (at >= 0) {
    std::string name = support::RetrieveClientName("");
    if (name.empty()) name = platform::hostName().substr(0, 256);
    if (name.empty()) name = "localhost";
    station.replace(at, 10, QString::fromStdString(name));
    ui_->LEStationName->setText(station);
  }
  // Enables the resolution and text options to match the restored storage type.
  storageTypeChanged();
}

void TDicomOptions::RestoreFormPlacement() {
  // The bound properties first, as they include the row count, then the cells of the rows it
  // gives.
  formStore_->RestoreFormPlacement();
  loadDestinationTable();
}

// Counts the header row too: two destinations in the grid give 3.
int TDicomOptions::rowCount() const { return ui_->StringGrid1->rowCount() + 1; }

// Clamps to 1 to kMaxRows. Shrinking drops the last rows, while new rows get five empty items and
// default TLS; rowCount 3 means two grid rows.
void TDicomOptions::setRowCount(int rows) {
  rows = std::clamp(rows, 1, kMaxRows);
  QTableWidget& grid = *ui_->StringGrid1;
  const int before = grid.rowCount();
  grid.setRowCount(rows - 1);
  for (int r = before; r < rows - 1; ++r) {
    for (int c = 0; c < 5; ++c) grid.setItem(r, c, new QTableWidgetItem());
    grid.item(r, 0)->setData(kTlsRole, QVariant::fromValue(toolkit::TTlsParameters {}));
  }
}

// 0 means no row is selected, as row 0 is the header.
int TDicomOptions::selectedRow() const {
  const int current = ui_->StringGrid1->currentRow();
  return current >= 0 ? current + 1 : 0;
}

int TDicomOptions::destinationCount() const { return rowCount() - 1; }

// Takes a dialog row of 1 or more. A cell without an item reads as empty, and a row without stored
// TLS gets default parameters.
TDestination TDicomOptions::destinationAt(int row) const {
  const QTableWidget& grid = *ui_->StringGrid1;
  auto cell = [&](int c) { return grid.item(row - 1, c) ? grid.item(row - 1, c)->text() : QString(); };
  toolkit::TTlsParameters tls;
  if (const QTableWidgetItem* first = grid.item(row - 1, 0); first && first->data(kTlsRole).isValid()) {
    tls = first->data(kTlsRole).value<toolkit::TTlsParameters>();
  }
  return {cell(0), cell(1), cell(2), cell(3), cell(4), tls};
}

void TDicomOptions::loadDestinationTable() {
  log::LogMethod method("LoadDestinationTable");
  loading_ = true;
  // Passes the current count through setRowCount's clamp.
  setRowCount(rowCount());
  bool anyStored = false;
  // Stops at the first cell key present in the file for any row and column.
  for (int r = 1; r < rowCount() && !anyStored; ++r) {
    for (int c = 0; c < 5 && !anyStored; ++c) anyStored = store_->read(kSection, cellKey(r, c)).has_value();
  }
  QTableWidget& grid = *ui_->StringGrid1;
  for (int r = 1; r < rowCount(); ++r) {
    for (int c = 0; c < 4; ++c) grid.item(r - 1, c)->setText(QString::fromStdString(formStore_->ReadString(cellKey(r, c), "")));
    QString type;
    try {
      // A value that is not a number throws EConvertError, and an index outside kTypes is skipped;
      // in both cases the type stays empty.
      const int index = formStore_->ReadInteger(cellKey(r, 4), 0);
      if (index >= 0 && index < kTypes.size()) type = kTypes[index];
    } catch (const settings::EConvertError&) {
    }
    grid.item(r - 1, 4)->setText(type);
    // The TLS is read under the description just written into the same row, so the cells must be
    // filled first.
    grid.item(r - 1, 0)->setData(
        kTlsRole, QVariant::fromValue(settings::ReadTlsSettings(*store_, grid.item(r - 1, 0)->text().toStdString())));
  }
  // A first run offers two sample destinations to edit.
  if (!anyStored && rowCount() == 3) {
    // Only when no cell is stored and the count is still the default 3, that is two destinations.
    const QString samples[2][5] = {{"new destination", "127.0.0.1", "1121", "PACS", "Query - MWL"},
                                   {"new destination", "127.0.0.1", "1121", "PACS", "Storage"}};
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 5; ++c) grid.item(r, c)->setText(samples[r][c]);
    }
  }
  grid.setHorizontalHeaderLabels({tr("Description"), tr("Host"), tr("Port"), tr("Aet"), tr("Type")});
  loading_ = false;
  // Read after loading_ is cleared, so the selection below fills the editors normally.
  const int selected = selectedRow();
  if (rowCount() > 1) {
    if (selected == 0) grid.setCurrentCell(0, 0);  // selects row 1
    else selectRow(selected);
  }
}

void TDicomOptions::selectRow(int row) {
  // Enabled only from 4 rows, that is three destinations, so removing always leaves at least two.
  ui_->BRemoveDestination->setEnabled(rowCount() >= 4);
  if (row < 1 || row >= rowCount()) return;
  const TDestination d = destinationAt(row);
  loading_ = true;
  ui_->LEHostname->setText(d.host);
  ui_->LEPort->setText(d.port);
  ui_->LEAET->setText(d.aet);
  ui_->LEDescription->setText(d.description);
  loading_ = false;
  const int index = kTypes.indexOf(d.type);
  // Types 0 to 2 check their own button; any other text, including one not in kTypes (-1), checks
  // button 3. Checking a button runs writeTypeCell, so a row with an unknown type then holds
  // kTypes[3].
  typeGroup_->button(index >= 0 && index < 3 ? index : 3)->setChecked(true);
}

void TDicomOptions::writeTypeCell() {
  const int row = selectedRow();
  // checkedId is -1 when no type is checked.
  if (row <= 0 || typeGroup_->checkedId() < 0) return;
  ui_->StringGrid1->item(row - 1, 4)->setText(kTypes[typeGroup_->checkedId()]);
}

void TDicomOptions::rebuildDestinationLists() {
  q_destinations_.clear();
  s_destinations_.clear();
  // Rows typed exactly "Storage" are storage destinations; every other type, an empty one too,
  // counts as a query source. Both lists hold descriptions.
  for (int r = 1; r < rowCount(); ++r) {
    const TDestination d = destinationAt(r);
    (d.type == "Storage" ? s_destinations_ : q_destinations_).append(d.description);
  }
}

std::optional<TDestination> TDicomOptions::destination(const QString& description) const {
  for (int r = 1; r < rowCount(); ++r) {
    const TDestination d = destinationAt(r);
    // The first row whose description matches in any case wins.
    if (d.description.compare(description, Qt::CaseInsensitive) == 0) return d;
  }
  return std::nullopt;
}

void TDicomOptions::copySingleStorageDestination() {
  // Only with exactly one storage destination are its host, port and AET copied over the storage
  // fields.
  if (s_destinations_.size() != 1) return;
  if (const auto d = destination(s_destinations_.front())) {
    ui_->LEStorageHost->setText(d->host);
    ui_->LEStoragePort->setText(d->port);
    ui_->LEStorageAET->setText(d->aet);
  }
}

void TDicomOptions::addDestination() {
  // The new row gets sample values and becomes current, which fills the editors through
  // currentCellChanged.
  setRowCount(rowCount() + 1);
  const int row = rowCount() - 1;
  const QString values[5] = {"new destination", "127.0.0.1", "1121", "PACS", "Query - MWL"};
  for (int c = 0; c < 5; ++c) ui_->StringGrid1->item(row - 1, c)->setText(values[c]);
  ui_->StringGrid1->setCurrentCell(row - 1, 0);
}

void TDicomOptions::removeDestination() {
  const int row = selectedRow();
  if (row <= 0) return;
  // Below 4 rows only two destinations are left, so the button is turned off instead.
  if (rowCount() < 4) {
    ui_->BRemoveDestination->setEnabled(false);
    return;
  }
  ui_->StringGrid1->removeRow(row - 1);
  // After the removal, the grid's new current row is shown in the editors and the button state is
  // checked again.
  selectRow(selectedRow());
}

void TDicomOptions::verify() {
  log::LogMethod method("BVerifyDestinationClick");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string calling = ui_->LECallingAET->text().toStdString();
  QStringList silent, overTls;
  // Each destination is echoed in turn under the wait cursor, with the calling AE title from the
  // dialog.
  for (int r = 1; r < rowCount(); ++r) {
    const TDestination d = destinationAt(r);
    const QString name = d.description.isEmpty() ? tr("row %1").arg(r) : d.description;
    bool online = false;
    const QString words = verifyText(d, d.tls, &online);
    if (!online) silent << name;
    // Over TLS a person needs to know whose certificate answered, or why none did.
    if (d.tls.Enabled) overTls << name + ": " + words;
    // Rows beyond kMaxMarkedRow keep out of offline_, which only the delegate reads.
    if (r > kMaxMarkedRow) continue;
    if (online) offline_.erase(r);
    else offline_.insert(r);
  }
  // Red rows say it to the eye; the words say it to everyone.
  QString said = silent.isEmpty() ? tr("Verify: every destination answers.")
                                  : tr("Verify: no answer from %1.").arg(silent.join(", "));
  // One line per TLS destination follows the summary.
  if (!overTls.isEmpty()) said += "\n" + overTls.join("\n");
  ui_->StringGrid1->setToolTip(said);
  ui_->StringGrid1->setAccessibleDescription(said);
  ui_->BVerifyDestination->setToolTip(said);
  // Repaints so the delegate draws the new reachability colours.
  ui_->StringGrid1->viewport()->update();
  QApplication::restoreOverrideCursor();
}

// The port is trimmed before the echo. answered may be null when only the words are wanted. A
// failed echo is described by the last error text.
QString TDicomOptions::verifyText(const TDestination& d, const toolkit::TTlsParameters& tls, bool* answered) const {
  std::string peer;
  const auto answer = support::EchoDestination(d.host.toStdString(), d.port.trimmed().toStdString(),
                                               d.aet.toStdString(), ui_->LECallingAET->text().toStdString(),
                                               support::kEchoTimeoutSeconds, tls, &peer);
  if (answered != nullptr) *answered = answer == support::EchoAnswer::Answered;
  if (answer == support::EchoAnswer::Answered) {
    return tls.Enabled ? tr("answers over TLS; certificate %1")
                             .arg(peer.empty() ? tr("not shown") : QString::fromStdString(peer))
                       : tr("answers (without TLS)");
  }
  return QString::fromStdString(support::LastErrorText());
}

toolkit::TTlsParameters TDicomOptions::tlsForAddress(const QString& host, const QString& port,
                                                     const QString& aet) const {
  for (int r = 1; r < rowCount(); ++r) {
    const TDestination d = destinationAt(r);
    // Host names are not case sensitive.
    if (d.tls.Enabled && d.host.compare(host, Qt::CaseInsensitive) == 0 && d.port.trimmed() == port.trimmed() &&
        d.aet == aet) {
      // The first enabled TLS row matching host in any case, trimmed port and exact AET; with
      // none, default-constructed parameters.
      return d.tls;
    }
  }
  return {};
}

void TDicomOptions::editTls() {
  log::LogMethod method("BTlsDestinationClick");
  const int row = selectedRow();
  if (row <= 0) return;
  const TDestination d = destinationAt(row);
  // The TLS dialog can test the settings being edited against this row's address before they are
  // accepted.
  TTlsSettings dialog(d.description, d.tls, [this, d](const toolkit::TTlsParameters& tls) {
    return verifyText(d, tls, nullptr);
  }, this);
  // Only on acceptance does the row's TLS change, and only in the table; save writes it to the
  // file.
  if (dialog.exec() == QDialog::Accepted) {
    ui_->StringGrid1->item(row - 1, 0)->setData(kTlsRole, QVariant::fromValue(dialog.values()));
  }
}

QColor TDicomOptions::rowTextColor(int row, bool selected) const {
  // An unreachable row is red whether selected or not.
  if (offline_.count(row)) return Qt::red;
  return palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
}

void TDicomOptions::save() {
  log::LogMethod method("DOBSaveClick");
  // Descriptions name destinations everywhere else, so they must be unique;
  // the header row takes part as the table always did.
  for (int r = 1; r < rowCount(); ++r) {
    const QString mine = destinationAt(r).description;
    int first = 0;
    // Scans from 0, where the header's "Description" stands in for row 0, up to the first row
    // whose description equals this one in any case. Row r matches itself, so the scan always
    // stops. For rows 1 "A" and 2 "a", row 2 finds first = 1 and reports Row 2 and Row 1; a
    // description "description" reports Row 0.
    while (first < rowCount() &&
           (first == 0 ? QString("Description") : destinationAt(first).description).compare(mine, Qt::CaseInsensitive) != 0) {
      ++first;
    }
    if (first != r) {
      platform::notifier().show(platform::Notifier::Kind::Error, tr("Error").toStdString(),
                                tr("Duplicate descriptions found at Row %1 and Row %2 in the Destinations list on the "
                                   "DICOM options tab, please correct")
                                    .arg(r)
                                    .arg(first)
                                    .toStdString());
      return;
    }
  }
  for (int r = 1; r < rowCount(); ++r) {
    const TDestination d = destinationAt(r);
    formStore_->WriteString(cellKey(r, 0), d.description.toStdString());
    formStore_->WriteString(cellKey(r, 1), d.host.toStdString());
    formStore_->WriteString(cellKey(r, 2), d.port.toStdString());
    formStore_->WriteString(cellKey(r, 3), d.aet.toStdString());
    // A type not in kTypes is stored as -1, which loadDestinationTable reads back as an empty
    // type.
    formStore_->WriteInteger(cellKey(r, 4), static_cast<int>(kTypes.indexOf(d.type)));
  }
  // Rebuilt from the table so the checks below see the destinations as they are now.
  rebuildDestinationLists();
  copySingleStorageDestination();
  // Continues only when the user answers yes.
  auto goOn = [this](const QString& first) {
    return platform::notifier().askYesNo(tr("Warning").toStdString(),
                                         (first + "\n\r" + tr("Do you want to continue ?")).toStdString(),
                                         0) == platform::Notifier::kYes;
  };
  // A rule that cannot work is refused with its reason before anything is
  // written, so that the file never holds one.
  const std::vector<matching::Rule> rules = rulesInTable();
  // The first rule with a problem is shown on its tab, with its expression cell current, and
  // saving stops there.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (const QString why = matching::ruleProblem(rules[i]); !why.isEmpty()) {
      ui_->PageControl1->setCurrentWidget(ui_->TabMatching);
      ui_->SGMatchingRules->setCurrentCell(static_cast<int>(i), 1);
      platform::notifier().show(platform::Notifier::Kind::Error, tr("Error").toStdString(),
                                tr("Matching rule %1: %2").arg(i + 1).arg(why).toStdString());
      return;
    }
  }
  if (s_destinations_.isEmpty() && !goOn(tr("No storage destinations are specified."))) return;
  if (q_destinations_.isEmpty() && !goOn(tr("No query sources are specified."))) return;
  // Writes every bound property, the row count among them.
  formStore_->SaveFormPlacement();
  // Rewritten only when changed: an untouched page leaves the file as it was.
  QStringList leftOut;
  // Any entry the file had to leave out also counts as a change, so the file is rewritten without
  // it. Rules are compared by field and expression.
  const auto saved = matchingRules(&leftOut);
  const bool same = leftOut.isEmpty() && saved.size() == rules.size() &&
                    std::equal(rules.begin(), rules.end(), saved.begin(), [](const auto& a, const auto& b) {
                      return a.field == b.field && a.expression == b.expression;
                    });
  if (!same) matching::writeRules(*store_, rules);
  // Compared with the value in effect, so a default or refused stored value is written only when
  // the user changes the resolution.
  if (ui_->SEResolution->value() != storedResolution()) {
    store_->writeInteger("SecondaryCapture", "Resolution", ui_->SEResolution->value());
  }
  // Each row's TLS under its name as it is now; a section that already says
  // the same is not written again, so untouched destinations keep theirs.
  {
    const settings::SettingsStore::Batch batch(*store_);  // the file written once for all rows
    for (int r = 1; r < rowCount(); ++r) {
      const TDestination d = destinationAt(r);
      // The TLS is stored under the row's present description, so a renamed row stores it under
      // its new name.
      settings::WriteTlsSettings(*store_, d.description.toStdString(), d.tls);
    }
  }
  // accept goes through done with Accepted, which skips the reload there.
  accept();
}

std::vector<matching::Rule> TDicomOptions::matchingRules(QStringList* problems) const {
  // problems collects the entries the reading leaves out.
  return matching::readRules(*store_, problems);
}

void TDicomOptions::loadMatchingRules() {
  QStringList problems;
  const auto rules = matchingRules(&problems);
  ui_->SGMatchingRules->setRowCount(0);
  // The table is rebuilt from the file; left-out entries are listed in the results box.
  for (const auto& rule : rules) addRule(rule);
  if (!problems.isEmpty()) {
    ui_->MRuleResults->setPlainText(tr("Left out of the settings file:") + '\n' + problems.join('\n'));
  }
}

void TDicomOptions::addRule(const matching::Rule& rule) {
  QTableWidget& table = *ui_->SGMatchingRules;
  const int row = table.rowCount();
  table.insertRow(row);
  auto* field = new QTableWidgetItem(matching::captionOf(rule.field));
  field->setData(Qt::UserRole, matching::keyOf(rule.field));
  table.setItem(row, 0, field);
  table.setItem(row, 1, new QTableWidgetItem(rule.expression));
  // Keeps the field's combo box open, so the cell always shows it.
  table.openPersistentEditor(field);
  table.resizeColumnToContents(0);
}

std::vector<matching::Rule> TDicomOptions::rulesInTable() const {
  const QTableWidget& table = *ui_->SGMatchingRules;
  std::vector<matching::Rule> rules;
  for (int row = 0; row < table.rowCount(); ++row) {
    const auto* field = table.item(row, 0);
    const auto* expression = table.item(row, 1);
    // A missing item or an unknown key is read as the patient ID, and a missing expression as
    // empty.
    const auto f = field ? matching::fieldOfKey(field->data(Qt::UserRole).toString()) : std::nullopt;
    rules.push_back({f.value_or(matching::Field::PatientId), expression ? expression->text() : QString()});
  }
  return rules;
}

void TDicomOptions::moveRule(int by) {
  QTableWidget& table = *ui_->SGMatchingRules;
  const int row = table.currentRow();
  const int to = row + by;
  // by is -1 for up and 1 for down; the first row does not move up, nor the last row down.
  if (row < 0 || to < 0 || to >= table.rowCount()) return;
  auto rules = rulesInTable();
  std::swap(rules[static_cast<std::size_t>(row)], rules[static_cast<std::size_t>(to)]);
  table.setRowCount(0);
  // The rows are swapped in the list and the table rebuilt. For example, row 2 moved by -1 trades
  // places with row 1, and the cursor lands on row 1's expression.
  for (const auto& rule : rules) addRule(rule);
  table.setCurrentCell(to, 1);
}

void TDicomOptions::tryRules() {
  log::LogMethod method("BTryRulesClick");
  const auto rules = rulesInTable();
  QStringList lines;
  std::vector<matching::Rule> usable;
  std::vector<int> numbers;
  // Rules with a problem are reported and left out of the matching. numbers keeps each usable
  // rule's table number: with rule 1 refused and rule 2 usable, usable[0] is reported as rule 2.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (const QString why = matching::ruleProblem(rules[i]); !why.isEmpty()) {
      lines << tr("Rule %1 (%2): %3").arg(i + 1).arg(matching::captionOf(rules[i].field), why);
    } else {
      usable.push_back(rules[i]);
      numbers.push_back(static_cast<int>(i) + 1);
    }
  }
  QString error;
  const auto text = documentFile_.isEmpty() ? std::vector<QString>() : matching::documentText(documentFile_, &error);
  if (documentFile_.isEmpty()) {
    lines << tr("There is no printed document to try the rules on.");
  } else if (!error.isEmpty()) {
    lines << tr("The printed document cannot be read: %1").arg(error);
  } else {
    // The rule in each finding is an index into usable, not into the table.
    const auto findings = matching::match(text, usable);
    for (std::size_t i = 0; i < usable.size(); ++i) {
      QStringList found;
      for (const auto& f : findings.found) {
        if (f.rule == static_cast<int>(i)) found << matching::describe(f);
      }
      for (const auto& u : findings.unread) {
        if (u.rule == static_cast<int>(i)) found << tr("no value at %1").arg(matching::describe(u));
      }
      lines << tr("Rule %1 (%2): %3")
                   .arg(numbers[i])
                   .arg(matching::captionOf(usable[i].field), found.isEmpty() ? tr("nothing found") : found.join("; "));
    }
    // Each conflict the matching reports means no patient would be preselected.
    for (const QString& reason : matching::conflictReasons(findings)) {
      lines << tr("The document names %1: no patient would be preselected.").arg(reason);
    }
  }
  ui_->MRuleResults->setPlainText(lines.join('\n'));
}

void TDicomOptions::storageTypeChanged() {
  // Id 1 stores page images: the text option is off for them. Any other id, or none checked (-1),
  // does the opposite.
  const bool pages = storageTypeGroup_->checkedId() == 1;
  ui_->DOCBStoreText->setEnabled(!pages);
  // The resolution is that of page images only.
  ui_->LResolution->setEnabled(pages);
  ui_->SEResolution->setEnabled(pages);
}

void TDicomOptions::showEvent(QShowEvent* event) {
  log::LogMethod method("DO FormShow");
  // Every show reloads the stored values first, so changes left from an earlier closing are gone.
  RestoreFormPlacement();
  // A file that turned unreadable since the dialog was created would refuse
  // the changes made now; say so before they are made.
  if (!locked_ && !store_->unreadableReason().empty()) {
    // Locks only once; the reason goes to the log.
    locked_ = true;
    log::text("Options Locked", store_->unreadableReason());
  }
  if (locked_) {
    // A locked dialog keeps "Ok" off, shows Label1 and warns each time it is shown.
    ui_->DOBSave->setEnabled(false);
    ui_->Label1->show();
    platform::notifier().show(platform::Notifier::Kind::Warning, tr("Warning").toStdString(),
                              tr("Unable to store changes!").toStdString());
  }
  rebuildDestinationLists();
  copySingleStorageDestination();
  // Fitted after the reload, so the sizes match what is shown.
  fitScreen();
  keepFrameOnScreenOnceFramed(*this);
  QDialog::showEvent(event);
}

void TDicomOptions::fitScreen() {
  // The designed size does not fit a small screen or a large scale (150 %
  // of 1366 x 768 leaves about 900 x 470 points): the lists and the table
  // give up room so that "Ok" and "Cancel" stay on the screen.
  const QSize room = roomOnScreen(*this);
  // An empty room gives no size to fit, and the dialog is left as it is.
  if (room.isEmpty()) return;
  // The destination table gives up rows first, down to one in view.
  if (const int spare = minimumSizeHint().height() - room.height(); spare > 0) {
    // spare is how much the minimum height exceeds the room. The table shrinks by spare, but by no
    // more than three rows: a 200-pixel table with 24-pixel rows and 40 to spare becomes 160,
    // while 100 to spare stops at 128. The layouts up to the dialog are invalidated so the minimum
    // size hint sees the new height.
    QTableWidget& grid = *ui_->StringGrid1;
    const int row = grid.verticalHeader()->defaultSectionSize();
    grid.setFixedHeight(std::max(grid.minimumHeight() - spare, grid.minimumHeight() - 3 * row));
    for (QWidget* w = grid.parentWidget(); w != nullptr && w != this; w = w->parentWidget()) {
      if (w->layout() != nullptr) w->layout()->invalidate();
      w->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
  }
  // The present size grown to the minimum; if that fits the room, there is nothing more to do.
  const QSize wanted = size().expandedTo(minimumSizeHint());
  if (wanted.width() <= room.width() && wanted.height() <= room.height()) return;
  // Fitted to the room but never below the minimum, which may still exceed the room.
  resize(wanted.boundedTo(room).expandedTo(minimumSizeHint()));
  // Centred once the window manager has framed it: its title bar on the screen.
  QTimer::singleShot(50, this, [this] {
    // After 50 ms the frame size is known. The dialog is centred on the screen's available area;
    // max(0, …) keeps the frame's top left inside the area when the frame is larger.
    const QScreen* where = this->screen();
    if (where == nullptr) return;
    const QRect area = where->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
         area.top() + std::max(0, (area.height() - outer.height()) / 2));
    keepFrameOnScreenOnceFramed(*this);
  });
}

void TDicomOptions::done(int result) {
  // Closed without "Ok": what was changed in the dialog goes, the file's values are back.
  if (result != QDialog::Accepted) {
    // Reloads the bound properties and the table cells; the resolution, which has no binding, is
    // reset separately.
    RestoreFormPlacement();
    ui_->SEResolution->setValue(storedResolution());
  }
  formStore_->formClosed();
  QDialog::done(result);
}

// Looks a check box up by object name; a name that is not found reads as unchecked.
bool TDicomOptions::checked(const char* checkBox) const {
  auto* box = findChild<QCheckBox*>(checkBox);
  return box != nullptr && box->isChecked();
}

QString TDicomOptions::text(const char* lineEdit) const {
  auto* edit = findChild<QLineEdit*>(lineEdit);
  // A line edit not found by name reads as empty and is not written.
  return edit ? edit->text() : QString();
}

void TDicomOptions::setText(const char* lineEdit, const QString& value) {
  if (auto* edit = findChild<QLineEdit*>(lineEdit)) edit->setText(value);
}

// -1 when no storage type is checked.
int TDicomOptions::storageType() const { return storageTypeGroup_->checkedId(); }

int TDicomOptions::scResolution() const { return ui_->SEResolution->value(); }

// Read from the file on each call, trimmed and in lower case, with "jpeg-ls" when absent. For
// example, " RLE " gives RLE, and any unknown word is logged and gives lossless JPEG-LS.
COMPRESSION TDicomOptions::scCompression() const {
  const std::string text = QString::fromStdString(store_->read("SecondaryCapture", "Compression").value_or("jpeg-ls"))
                               .trimmed()
                               .toLower()
                               .toStdString();
  if (text == "rle") return COMPRESSION_RLE;
  if (text == "none") return COMPRESSION_NONE;
  if (text != "jpeg-ls") log::text("Compression not known, JPEG-LS instead", text);
  return COMPRESSION_JPEG_LS_LOSSLESS;
}

// An absent value gives the default. A value that is not an integer, or lies outside the minimum
// to maximum resolution, is logged and also gives the default.
int TDicomOptions::storedResolution() const {
  const auto text = store_->read("SecondaryCapture", "Resolution");
  if (!text) return support::kDefaultResolution;
  bool ok = false;
  const int dpi = QString::fromStdString(*text).trimmed().toInt(&ok);
  if (ok && dpi >= support::kMinResolution && dpi <= support::kMaxResolution) return dpi;
  log::text("Resolution not used, the default instead", *text);
  return support::kDefaultResolution;
}

// The items in their listed order, empty texts included.
QStringList TDicomOptions::studyDescriptions() const { return itemsOf(*ui_->LBDefaultStudyDescription); }

QStringList TDicomOptions::seriesDescriptions() const { return itemsOf(*ui_->LBDefaultSeriesDescription); }

}  // namespace qh::forms
