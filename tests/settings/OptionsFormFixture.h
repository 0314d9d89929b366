/*
 * Gives the options dialog's stored properties their defaults as plain fields. bind registers each
 * field with a settings::FormStore as a getter and setter pair under its control and property
 * name. The store then reads the fields when it saves and writes them when it restores. bind must
 * run before SaveFormPlacement or RestoreFormPlacement. The lambdas hold references to the fields,
 * so the OptionsForm must outlive every store call that uses them.
 */
#pragma once
// The stored properties of the options dialog with their defaults, held in
// plain fields: enough of a form to drive a form store the way the dialog will.

#include <string>
#include <vector>

#include "settings/FormStore.h"

namespace qh::test {

struct OptionsForm {
  std::string storageHost, storagePort, storageAet;
  // Defaults the settings tests rely on: restoring "abc" for RowCount leaves 3 in place.
  int fixedRows = 1, fixedCols = 0, rowCount = 3;
  bool addNewPatients = false, allCaps = false, appendStar = false, disableRasterEmf = true,
       saveQueries = false, storeText = false;
  // Text fields stay strings even when they hold numbers, so a restored value such as "12" is kept
  // as written.
  std::string callingAet, stationName, institutionName, pollInterval = "60", timeout = "5";
  int storageType = 0;
  std::vector<std::string> seriesDescriptions, studyDescriptions;
  int language = 0;
  bool patientIdForStudyId = false, combineFiles = false, importSourceDoc = false,
       requireSeriesDescription = false, requireStudyDescription = false, requireStudyId = true;
  std::string emfConversionFlags = "00000";

  // Each helper below registers one kind of value. The getter returns the field's current value at
  // save time, and the setter overwrites the field on restore. When a stored value does not
  // convert, or a key is missing, the setter is not applied, so the default stays.
  void bind(settings::FormStore& s) {
    auto text = [&s](const char* name, std::string& field) {
      s.addString(name, [&field] { return field; }, [&field](const std::string& v) { field = v; });
    };
    auto integer = [&s](const char* name, int& field) {
      s.addInteger(name, [&field] { return field; }, [&field](int v) { field = v; });
    };
    auto boolean = [&s](const char* name, bool& field) {
      s.addBoolean(name, [&field] { return field; }, [&field](bool v) { field = v; });
    };
    auto list = [&s](const char* name, std::vector<std::string>& field) {
      s.addStringList(name, [&field] { return field; }, [&field](const std::vector<std::string>& v) { field = v; });
    };
    // The settings tests read these properties back under keys with the dot replaced by an
    // underscore: LETimeout.Text is stored as LETimeout_Text in the DicomOptions section.
    text("LEStorageHost.Text", storageHost);
    text("LEStoragePort.Text", storagePort);
    text("LEStorageAET.Text", storageAet);
    integer("StringGrid1.FixedRows", fixedRows);
    integer("StringGrid1.FixedCols", fixedCols);
    integer("StringGrid1.RowCount", rowCount);
    boolean("DOCBAddNewPatients.Checked", addNewPatients);
    boolean("DOCBAllCaps.Checked", allCaps);
    boolean("DOCBAppenStar.Checked", appendStar);
    boolean("DOCBDisableRasterEMF.Checked", disableRasterEmf);
    boolean("DOCBSaveQueries.Checked", saveQueries);
    boolean("DOCBStoreText.Checked", storeText);
    text("LECallingAET.Text", callingAet);
    text("LEStationName.Text", stationName);
    text("LEInstitutionName.Text", institutionName);
    text("LEPollInterval.Text", pollInterval);
    text("LETimeout.Text", timeout);
    integer("StorageTypeRB.ItemIndex", storageType);
    // With ListItemKeys::Bracketed, a list goes into its own section named after the property,
    // DicomOptions\LBDefaultStudyDescription_Items, as Item[0], Item[1] and Count. Without a Count
    // key, the field is not touched on restore.
    list("LBDefaultSeriesDescription.Items", seriesDescriptions);
    list("LBDefaultStudyDescription.Items", studyDescriptions);
    integer("DOCBLanguage.ItemIndex", language);
    boolean("DOCBPatientIDForStudyID.Checked", patientIdForStudyId);
    boolean("DOCBCombineFiles.Checked", combineFiles);
    boolean("DOCBImportSourceDoc.Checked", importSourceDoc);
    boolean("DOCBRequireSeriesDescription.Checked", requireSeriesDescription);
    boolean("DOCBRequireStudyDescription.Checked", requireStudyDescription);
    boolean("DOCBRequireStudyID.Checked", requireStudyId);
    text("EMFConversionFlags.Text", emfConversionFlags);
  }
};

}  // namespace qh::test
