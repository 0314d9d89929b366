// The settings file, byte for byte: what a form store writes and what it
// makes of files written by hand.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <QString>

#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "common/TestSupport.h"
#include "settings/FormStore.h"
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsText.h"

namespace qh::test {
namespace {

using settings::FormStore;
using settings::ListItemKeys;
using settings::SettingsStore;

std::filesystem::path golden(const std::string& name) {
  return std::filesystem::path(QH_GOLDEN_DIR) / "settings" / name;
}

// UTF-8 text as an editor saves it in UTF-16 with a byte order mark; Qt does
// the conversion, so the store's own decoder is not checked against itself.
std::string utf16(const std::string& text, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : QString::fromUtf8(text).toStdU16String()) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += littleEndian ? lo : hi;
    out += littleEndian ? hi : lo;
  }
  return out;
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

// A section named after a destination keeps a "]" of its name, so the
// destination keeps its TLS values over the next start.
TEST(SettingsFileFormat, SectionNameWithABracketReadsBack) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  {
    SettingsStore store(file);
    store.writeString("TLS\\PACS [main]", "Enabled", "TRUE");
  }
  SettingsStore store(file);
  EXPECT_EQ(store.read("TLS\\PACS [main]", "Enabled"), "TRUE");
  EXPECT_EQ(settings::IniFile::parse("[A] ; note\nk=v\n").value("A", "k"), "v");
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

// An editor on another system saves the file with a byte order mark, as UTF-8
// or UTF-16: every value reads as from the plain file, and a write keeps the
// administrator's values and the file's form.
TEST(SettingsFileFormat, ByteOrderMarkFilesReadLikePlainAndKeepTheirForm) {
  const std::string plain =
      "; site settings\r\n[DicomOptions]\r\nLETimeout_Text=9\r\nLEInstitutionName_Text=Klinik \xC3\x9C"
      "berlingen \xF0\x9F\x98\x80\r\nDOCBAllCaps_Checked=TRUE\r\n"
      "[DicomOptions\\LBDefaultStudyDescription_Items]\r\nItem[0]=Thorax\r\nItem[1]=Kn\xC3\xA9\r\nCount=2\r\n";
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> encode;
  } cases[] = {
      {"plain", [](const std::string& t) { return t; }},
      {"UTF-8 with BOM", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"UTF-16LE with BOM", [](const std::string& t) { return utf16(t, true); }},
      {"UTF-16BE with BOM", [](const std::string& t) { return utf16(t, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir / "Quillharbor.ini";
    writeFile(file, c.encode(plain));
    EXPECT_EQ(settings::ReadSettingsText(file), plain);

    SettingsStore store(file);
    EXPECT_EQ(store.unreadableReason(), "");
    FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
    OptionsForm form;
    form.bind(formStore);
    EXPECT_TRUE(formStore.RestoreFormPlacement());
    EXPECT_EQ(form.timeout, "9");
    EXPECT_EQ(form.institutionName, "Klinik \xC3\x9C" "berlingen \xF0\x9F\x98\x80");
    EXPECT_TRUE(form.allCaps);
    EXPECT_EQ(form.studyDescriptions, (std::vector<std::string> {"Thorax", "Kn\xC3\xA9"}));

    form.pollInterval = "30";
    formStore.SaveFormPlacement();
    const std::string written = readFile(file);
    const auto text = settings::ReadSettingsText(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(written, c.encode(*text));  // the same form as before
    SettingsStore again(file);
    EXPECT_EQ(again.read("DicomOptions", "LETimeout_Text"), "9");
    EXPECT_EQ(again.read("DicomOptions", "LEPollInterval_Text"), "30");
    EXPECT_EQ(again.read("DicomOptions", "LEInstitutionName_Text"), form.institutionName);
  }
}

// Without a byte order mark the bytes are the file's own code page: a
// legacy 8-bit file is read and written back byte for byte.
TEST(SettingsFileFormat, BytesWithoutByteOrderMarkAreKeptAsTheyAre) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  const std::string latin1 = "M\xFCller \x1B$B";  // not UTF-8, and an escape sequence
  writeFile(file, "[DicomOptions]\r\nLEStationName_Text=" + latin1 + "\r\n\r\n");
  SettingsStore store(file);
  EXPECT_EQ(store.read("DicomOptions", "LEStationName_Text"), latin1);
  store.writeString("DicomOptions", "LETimeout_Text", "7");
  EXPECT_EQ(readFile(file), "[DicomOptions]\r\nLEStationName_Text=" + latin1 + "\r\nLETimeout_Text=7\r\n\r\n");
}

// A file that cannot be read, or whose bytes are not settings text, gives
// every setting its default and is never overwritten: a save would replace
// the administrator's values with defaults. Each write says why it failed.
TEST(SettingsFileFormat, FileThatCannotBeReadGivesDefaultsAndIsNeverWritten) {
  const std::string settings = "[DicomOptions]\r\nLETimeout_Text=9\r\n";
  std::string garbage;
  for (int i = 0; i < 512; ++i) garbage += static_cast<char>((i * 167 + 13) % 256);
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;  // part of the reason given
  } cases[] = {
      {"NUL byte in a value", [&](auto& f) { writeFile(f, settings + "LEStationName_Text=WS" + '\0' + "1\r\n"); }, "NUL"},
      {"binary garbage", [&](auto& f) { writeFile(f, garbage); }, "not a text file"},
      {"UTF-16 without a BOM", [&](auto& f) { writeFile(f, utf16(settings, true).substr(2)); }, "NUL"},
      {"UTF-8 BOM, then Latin-1", [&](auto& f) { writeFile(f, "\xEF\xBB\xBF" + settings + "X=M\xFCller\r\n"); },
       "not valid UTF-8"},
      {"UTF-16LE, odd length", [&](auto& f) { writeFile(f, utf16(settings, true) + "x"); }, "odd number of bytes"},
      {"UTF-16BE, lone surrogate", [&](auto& f) { writeFile(f, utf16(settings, false) + std::string("\xD8\x3D\x00\x41", 4)); },
       "lone surrogate"},
      {"a folder in its place",
       [&](auto& f) {
         std::filesystem::create_directories(f);
         writeFile(f / "inside", "kept");
       },
       "a folder"},
      {"a pipe in its place", [&](auto& f) { ::mkfifo(f.c_str(), 0600); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir / "Config/Quillharbor.ini";
    std::filesystem::create_directories(file.parent_path());
    c.make(file);
    const bool folder = std::filesystem::is_directory(file);
    const bool pipe = std::filesystem::is_fifo(file);
    const std::string before = folder || pipe ? "" : readFile(file);

    std::string error;
    EXPECT_EQ(settings::ReadSettingsText(file, &error), std::nullopt);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;

    SettingsStore store(file);
    std::vector<std::string> reported;
    store.onWriteError = [&](const std::string& m) { reported.push_back(m); };
    EXPECT_NE(store.unreadableReason().find(c.reason), std::string::npos) << store.unreadableReason();
    EXPECT_FALSE(store.writable());
    FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
    OptionsForm form;
    form.bind(formStore);
    formStore.RestoreFormPlacement();
    EXPECT_EQ(form.timeout, "5");

    form.timeout = "11";
    formStore.SaveFormPlacement();
    store.writeString("DicomOptions", "LEPollInterval_Text", "30");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0].find(c.reason), std::string::npos) << reported[0];
    EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "11");  // in memory still

    if (folder) EXPECT_EQ(readFile(file / "inside"), "kept");
    else if (pipe) EXPECT_TRUE(std::filesystem::is_fifo(file));
    else EXPECT_EQ(readFile(file), before);
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
      const auto name = e.path().filename().string();
      EXPECT_TRUE(name == "Quillharbor.ini" || name == "Quillharbor.ini.lock") << name << " left beside it";
    }
  }
}

// Once the file reads again (the administrator repaired it), it is written.
TEST(SettingsFileFormat, RepairedFileIsWrittenAgain) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  writeFile(file, std::string("[DicomOptions]\r\nLETimeout_Text=9") + '\0' + "\r\n");
  SettingsStore store(file);
  std::vector<std::string> reported;
  store.onWriteError = [&](const std::string& m) { reported.push_back(m); };
  store.writeString("DicomOptions", "LEPollInterval_Text", "30");
  EXPECT_EQ(reported.size(), 1u);

  writeFile(file, "[DicomOptions]\r\nLETimeout_Text=9\r\n");
  store.writeString("DicomOptions", "LEPollInterval_Text", "31");
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(store.unreadableReason(), "");
  EXPECT_EQ(readFile(file), "[DicomOptions]\r\nLETimeout_Text=9\r\nLEPollInterval_Text=31\r\n\r\n");
}

// Many sections and keys, spelled differently on reading: each is found, the
// first of a repeated key counts, a repeated section merges into the first,
// and writing the file back keeps its order.
TEST(SettingsFileFormat, ManyKeysMatchInAnyCaseAndKeepTheirOrder) {
  std::string text, expected;
  for (int s = 0; s < 40; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    expected += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 500; ++k) {
      const std::string line = "Key" + std::to_string(k) + "=v" + std::to_string(s) + "." + std::to_string(k) + "\r\n";
      text += line;
      expected += line;
    }
    text += "KEY7=repeated\r\n\r\n";
    expected += "\r\n";
  }
  text += "[SECTION3]\r\nExtra=1\r\n";
  // The merged key goes to the end of Section3.
  const auto at = expected.find("\r\n\r\n[Section4]");
  expected.insert(at + 2, "Extra=1\r\n");

  const auto ini = settings::IniFile::parse(text);
  EXPECT_EQ(ini.serialize(), expected);
  EXPECT_EQ(ini.value("section17", "KEY499"), "v17.499");
  EXPECT_EQ(ini.value("SECTION39", "key0"), "v39.0");
  EXPECT_EQ(ini.value("Section5", "key7"), "v5.7");
  EXPECT_EQ(ini.value("section3", "EXTRA"), "1");
  EXPECT_EQ(ini.value("Section3", "Key500"), std::nullopt);
  EXPECT_EQ(ini.value("Section40", "Key0"), std::nullopt);
}

}  // namespace
}  // namespace qh::test
