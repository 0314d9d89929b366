#pragma once
// The DICOM options dialog: destinations, general DICOM values, defaults for
// stored objects, description lists and options. The one instance holds the
// "DicomOptions" settings for the whole process; other forms read its
// controls (by object name) and its destination lists.

#include <memory>
#include <optional>
#include <set>

#include <QDialog>
#include <QStringList>

#include "query/DocumentMatching.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"
#include "toolkit/TlsConfig.h"

namespace Ui { class DicomOptions; }
class QButtonGroup;
class QTableWidget;

namespace qh::forms {

struct TDestination {
  QString description, host, port, aet, type;
  toolkit::TTlsParameters tls;  // as saved, or as chosen since in this dialog (it follows a renamed row)
};

class TDicomOptions : public QDialog {
  Q_OBJECT

 public:
  static inline const QStringList kTypes {"Query - MWL", "Query - StudyRoot", "Query - PatientRoot", "Storage"};

  // `settingsFile`: where the options are kept (support::OptionsSettingsFileName()).
  // A file this user may not write locks the dialog from the start.
  explicit TDicomOptions(const std::string& settingsFile, QWidget* parent = nullptr);
  ~TDicomOptions() override;

  // Reading the settings it holds.
  bool checked(const char* checkBox) const;
  QString text(const char* lineEdit) const;
  void setText(const char* lineEdit, const QString& value);
  int storageType() const;  // 0 Encapsulated PDF, 1 Secondary Capture
  // Dots per inch of a Secondary Capture page, from [SecondaryCapture] Resolution.
  int scResolution() const;
  // How a Secondary Capture page is offered first, from [SecondaryCapture]
  // Compression: "jpeg-ls" (also for none or an unknown value), "rle", "none".
  COMPRESSION scCompression() const;
  QStringList studyDescriptions() const;
  QStringList seriesDescriptions() const;
  const QStringList& Q_destinations() const { return q_destinations_; }
  const QStringList& S_destinations() const { return s_destinations_; }
  // The first destination with that description, letter case ignored.
  std::optional<TDestination> destination(const QString& description) const;
  // The TLS of the destination at that address: the first row of that host,
  // port and AE title that goes over TLS, so that what one row sends over TLS
  // no other way of naming it sends in the clear.
  toolkit::TTlsParameters tlsForAddress(const QString& host, const QString& port, const QString& aet) const;
  // Destination rows of the table (the header row not counted).
  int destinationCount() const;
  TDestination destinationAt(int row) const;  // row from 1, as the table counts

  // Rows "Verify" found unreachable (row numbers from 1, at most 255).
  const std::set<int>& OffLineDestinations() const { return offline_; }
  // The text colour a destination row is drawn in.
  QColor rowTextColor(int row, bool selected) const;
  // Set when the settings file cannot be written, found at creation or by a
  // failed write; never cleared.
  bool locked() const { return locked_; }

  settings::FormStore& formStore() { return *formStore_; }

  // The rules that find the patient in the printed document, as saved.
  std::vector<matching::Rule> matchingRules(QStringList* problems = nullptr) const;
  // The document "Try on this document" reads.
  void setDocumentFile(const QString& file) { documentFile_ = file; }
  // Restore the stored properties and the destination table (as an opening does).
  void RestoreFormPlacement();

 protected:
  // Smaller than designed when the screen has no room for that.
  void fitScreen();
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void bindStore();
  void afterRestore();
  void loadDestinationTable();
  void rebuildDestinationLists();
  void copySingleStorageDestination();
  void selectRow(int row);
  void writeTypeCell();
  void addDestination();
  void removeDestination();
  void verify();
  void editTls();  // "TLS..." for the selected row
  // An echo to the destination as `tls` says: what a person reads of it.
  QString verifyText(const TDestination& destination, const toolkit::TTlsParameters& tls, bool* answered) const;
  void save();  // "Ok"
  void storageTypeChanged();
  void loadMatchingRules();
  // The stored resolution, the default for none or one out of range.
  int storedResolution() const;
  std::vector<matching::Rule> rulesInTable() const;
  void addRule(const matching::Rule& rule);
  void moveRule(int by);
  void tryRules();
  void setRowCount(int rows);  // including the header row
  int rowCount() const;        // including the header row
  int selectedRow() const;     // from 1; 0 when none

  std::unique_ptr<Ui::DicomOptions> ui_;
  std::unique_ptr<settings::SettingsStore> store_;
  std::unique_ptr<settings::FormStore> formStore_;
  QButtonGroup* typeGroup_ = nullptr;
  QButtonGroup* storageTypeGroup_ = nullptr;
  QStringList q_destinations_, s_destinations_;
  std::set<int> offline_;
  QString documentFile_;
  bool locked_ = false;
  bool loading_ = false;
  int fixedRows_ = 1;
  int fixedCols_ = 0;
};

}  // namespace qh::forms
