// The settings file, byte for byte: what a form store writes and what it
// makes of files written by hand.

#include <filesystem>

#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "common/TestSupport.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"

namespace qh::test {
namespace {

using settings::FormStore;
using settings::ListItemKeys;
using settings::SettingsStore;

std::filesystem::path golden(const std::string& name) {
  return std::filesystem::path(QH_GOLDEN_DIR) / "settings" / name;
}

TEST(SettingsFileFormat, SavingDefaultsWritesEveryPropertyInOrder) {
  TempDir dir;
  const auto file = dir / "Quillharbor/Config/Quillharbor.ini";
  SettingsStore store(file);
  FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
  OptionsForm form;
  form.bind(formStore);

  formStore.SaveFormPlacement();

  EXPECT_EQ(readFile(file), readFile(golden("dicomoptions-defaults.ini")));
}

TEST(SettingsFileFormat, ShrunkListKeepsOldItemKeysButReadsBackShort) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  std::filesystem::copy_file(golden("list-before-shrink.ini"), file);
  SettingsStore store(file);

  store.writeStringList("SavedQueries", "ComboBox1_Items", {"Lung", "Hip"}, ListItemKeys::Plain);

  EXPECT_EQ(readFile(file), readFile(golden("list-shrunk.ini")));
  SettingsStore again(file);
  EXPECT_EQ(again.readStringList("SavedQueries", "ComboBox1_Items", ListItemKeys::Plain),
            (std::vector<std::string> {"Lung", "Hip"}));
}

TEST(SettingsFileFormat, ThreePartPathNamesSectionWithBackslash) {
  const auto path = settings::splitStoragePath("SavedQueries\\ComboBox1_Items\\Count");
  EXPECT_EQ(path.section, "SavedQueries\\ComboBox1_Items");
  EXPECT_EQ(path.key, "Count");

  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  std::filesystem::copy_file(golden("list-before-shrink.ini"), file);
  SettingsStore store(file);
  EXPECT_EQ(store.read(path.section, path.key), "5");
}

TEST(SettingsFileFormat, NamesMatchInAnyCaseAndWritesReplaceInPlace) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  std::filesystem::copy_file(golden("mixed-case-before.ini"), file);
  SettingsStore store(file);

  EXPECT_EQ(store.readString("DicomOptions", "LEStorageHost_Text", ""), "old-host");
  EXPECT_TRUE(store.readBoolean("DicomOptions", "DOCBAllCaps_Checked", false));
  store.writeString("DicomOptions", "LEStorageHost_Text", "pacs.example");
  store.writeString("DicomOptions", "LEStoragePort_Text", "104");
  store.writeStringList("DicomOptions", "LBDefaultStudyDescription_Items", {"Knee"}, ListItemKeys::Bracketed);

  EXPECT_EQ(readFile(file), readFile(golden("mixed-case-after.ini")));
}

TEST(SettingsFileFormat, HandWrittenFileRestoresWhatConvertsAndKeepsTheRest) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  std::filesystem::copy_file(golden("hand-written.ini"), file);
  SettingsStore store(file);
  FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
  OptionsForm form;
  form.seriesDescriptions = {"untouched"};
  form.bind(formStore);

  EXPECT_TRUE(formStore.RestoreFormPlacement());

  EXPECT_EQ(form.rowCount, 3);            // "abc" does not convert
  EXPECT_EQ(form.timeout, "12");          // blanks around key and value
  EXPECT_TRUE(form.allCaps);              // "yes"
  EXPECT_TRUE(form.saveQueries);          // "1"
  EXPECT_FALSE(form.storeText);           // "maybe" does not convert
  EXPECT_EQ(form.storageType, 1);
  EXPECT_EQ(form.pollInterval, "60");     // missing key keeps the default
  EXPECT_TRUE(form.requireStudyId);
  EXPECT_EQ(form.studyDescriptions, (std::vector<std::string> {"Chest X-ray", "", ""}));
  EXPECT_EQ(form.seriesDescriptions, (std::vector<std::string> {"untouched"}));  // no "Count"
}

TEST(SettingsFileFormat, NegativeFormVersionSkipsPropertiesAndNextSaveWritesZero) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  std::filesystem::copy_file(golden("version-minus-one.ini"), file);
  SettingsStore store(file);
  FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
  OptionsForm form;
  form.bind(formStore);

  EXPECT_FALSE(formStore.RestoreFormPlacement());
  EXPECT_EQ(form.timeout, "5");
  EXPECT_FALSE(form.allCaps);
  EXPECT_EQ(formStore.ReadString("Cell_1_0", ""), "Archive");  // single reads still work

  formStore.SaveFormPlacement();
  SettingsStore again(file);
  EXPECT_EQ(again.read("DicomOptions", "FormVersion"), "0");
  EXPECT_EQ(again.read("DicomOptions", "LETimeout_Text"), "5");
}

TEST(SettingsFileFormat, ValueWithLineBreakCannotAddKeys) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  SettingsStore store(file);
  store.writeString("DicomOptions", "LEStationName_Text", "WS1\r\nDOCBCombineFiles_Checked=TRUE");

  SettingsStore again(file);
  EXPECT_EQ(again.read("DicomOptions", "DOCBCombineFiles_Checked"), std::nullopt);
  EXPECT_EQ(again.read("DicomOptions", "LEStationName_Text"), "WS1  DOCBCombineFiles_Checked=TRUE");
}

}  // namespace
}  // namespace qh::test
