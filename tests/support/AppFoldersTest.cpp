// The data folder choice and the environment helpers of the support library.

#include <filesystem>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Environment.h"
#include "support/AppFolders.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// Checks that the data folder is always the user's own folder and that the options file comes from
// the machine-wide folder only when a settings file exists there. Also checks the environment
// helpers: version formatting, client name, site-file lookups and the OS name. The fixture points
// both folders into a temporary directory through scoped environment variables. It clears the
// folder cache before and after each test, because a cached choice would outlive the environment
// it was made under.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override { support::ClearDataFolderCache(); }
  void TearDown() override { support::ClearDataFolderCache(); }

  // Only the presence of this file is varied; its content is a bare section header.
  static void putSettingsFile(const fs::path& base) {
    writeFile(base / "Quillharbor/Config/Quillharbor.ini", "[DicomOptions]\r\n");
  }

  // Declared first because members initialise in declaration order, and the paths and variables
  // below read it.
  TempDir dir;
  fs::path local = dir / "local";
  fs::path common = dir / "common";
  // These redirect the user folder and the machine-wide folder into the temporary directory for
  // the fixture's lifetime.
  ScopedEnv xdg {"XDG_DATA_HOME", local.string()};
  ScopedEnv commonEnv {"QUILLHARBOR_COMMON_DATA", common.string()};
};

// Each user's files stay in that user's own folder; the administrator's
// machine-wide file, when there is one, decides the options only.
TEST_F(DataFolder, DataFolderIsTheUsersOwnOptionsComeFromTheMachineWideFile) {
  struct Case {
    bool localFile, commonFile;
    const char* optionsFrom;
  };
  // The four cases cover every combination of the two files: options come from common whenever its
  // file exists, otherwise from local.
  for (const Case& c : {Case {false, false, "local"}, Case {true, false, "local"}, Case {false, true, "common"},
                        Case {true, true, "common"}}) {
    SCOPED_TRACE(std::string("local ") + (c.localFile ? "yes" : "no") + ", common " + (c.commonFile ? "yes" : "no"));
    // One fixture runs all four cases, so the cache is cleared each time, or the first case's
    // answer would be reused.
    support::ClearDataFolderCache();
    fs::remove_all(local);
    fs::remove_all(common);
    if (c.localFile) putSettingsFile(local);
    if (c.commonFile) putSettingsFile(common);
    // The user's data folder stays local in all four cases, even when only the common file exists.
    EXPECT_EQ(support::Get_APPDATAFolderPath(), local.string());
    EXPECT_EQ(support::UserSettingsFileName(), (local / "Quillharbor/Config/Quillharbor.ini").string());
    const fs::path base = std::string(c.optionsFrom) == "local" ? local : common;
    EXPECT_EQ(support::OptionsSettingsFileName(), (base / "Quillharbor/Config/Quillharbor.ini").string());
  }
}

TEST_F(DataFolder, FoldersAreTheUsersOnly) {
  fs::create_directories(local / "Quillharbor");
  // The folder is created group- and world-readable first, so the check shows existing folders are
  // tightened to owner-only.
  fs::permissions(local / "Quillharbor", fs::perms(0755));
  ASSERT_EQ(support::Get_APPDATAFolderPath(), local.string());
  for (const char* folder : {"Quillharbor", "Quillharbor/Config"}) {
    // Masking with perms::all drops the sticky and set-id bits before comparing with owner_all
    // (0700).
    EXPECT_EQ(fs::status(local / folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
}

TEST(SupportEnvironment, VersionOfThisProgramOnly) {
  // A whitespace-only path still yields this program's own version, with major, minor and patch
  // filling the first three placeholders and the build number the fourth.
  const std::string version = support::Sto_GetFmtFileVersion(" \t", "%d.%d.%d buildnumber: %d");
  EXPECT_EQ(version, QH_VERSION " buildnumber: " + std::to_string(QH_BUILD_NUMBER));
  // A one-placeholder format takes only the first number, the major version.
  EXPECT_EQ(support::Sto_GetFmtFileVersion(platform::ownExecutablePath(), "%d"), QH_VERSION_MAJOR);
  // Another executable's version is not read; the result is empty.
  EXPECT_EQ(support::Sto_GetFmtFileVersion("/bin/sh", "%d.%d.%d buildnumber: %d"), "");
  // A format with more placeholders than numbers leaves the rest as written.
  EXPECT_TRUE(support::Sto_GetFmtFileVersion("", "%d.%d.%d.%d.%d %s").ends_with(".%d %s"));
}

TEST(SupportEnvironment, ClientNameOnlyInRemoteSessions) {
  {
    ScopedEnv client("CLIENTNAME", "WARD7-PC");
    EXPECT_EQ(support::RetrieveClientName("workstation"), "WARD7-PC");
  }
  // std::nullopt unsets the variable, so the given fallback name is returned.
  ScopedEnv none("CLIENTNAME", std::nullopt);
  EXPECT_EQ(support::RetrieveClientName("workstation"), "workstation");
}

TEST(SupportEnvironment, RegistryParameterFromSiteFile) {
  TempDir dir;
  // The site file holds key=value lines.
  writeFile(dir / "site.conf", "ManufacturerModelName=Quillharbor Ward\n");
  {
    ScopedEnv site("QUILLHARBOR_SITE_CONF", (dir / "site.conf").string());
    EXPECT_EQ(support::GetRegistryParameter("ManufacturerModelName"), "Quillharbor Ward");
    // A key is matched whole: "Manufacturer" is only a prefix of the stored key, so nothing is
    // found.
    EXPECT_EQ(support::GetRegistryParameter("Manufacturer"), "");
  }
  // A site file that does not exist yields an empty value, not an error.
  ScopedEnv missing("QUILLHARBOR_SITE_CONF", (dir / "absent").string());
  EXPECT_EQ(support::GetRegistryParameter("ManufacturerModelName"), "");
}

TEST(SupportEnvironment, OsNameIsUnknownOutsideWindows) { EXPECT_EQ(support::GetOSName(), "Unknown"); }

}  // namespace
}  // namespace qh::test
