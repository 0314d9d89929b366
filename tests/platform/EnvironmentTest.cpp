// The system facts the programs ask for: processes, site values, folders.

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Environment.h"
#include "platform/Processes.h"
#include "platform/SiteConfig.h"

namespace qh::test {
namespace {

// Casts each char to unsigned char before std::toupper, because a negative char value would be
// undefined behaviour there.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// A process is found by its bare file name or its full path in any letter case, so the running
// test binary must match all three spellings; an unknown name and the empty string must both give
// false.
TEST(Environment, ProcessExistsIgnoresLetterCase) {
  const std::filesystem::path self = platform::ownExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(platform::processExists(self.filename().string()));
  EXPECT_TRUE(platform::processExists(upper(self.filename().string())));
  EXPECT_TRUE(platform::processExists(upper(self.string())));
  EXPECT_FALSE(platform::processExists("no-such-program-qh"));
  EXPECT_FALSE(platform::processExists(""));
}

TEST(Environment, SiteValuesFromTheSiteFile) {
  TempDir dir;
  const auto file = dir / "site.conf";
  // The file mixes a comment, spaces around '=', a blank line, a line with no '=' and a key with
  // an empty value, so one read covers every kind of line.
  writeFile(file, "# site values\nManufacturer = Example Hospital IT\nUIDRoot=1.2.3\n\nbroken line\nDataFolder=\n");
  {
    ScopedEnv site("QUILLHARBOR_SITE_CONF", file.string());
    // The key is asked in lower case, so the match on keys must ignore case.
    EXPECT_EQ(platform::siteValue("manufacturer"), "Example Hospital IT");
    EXPECT_EQ(platform::siteValue("UIDRoot"), "1.2.3");
    // An empty value and a key the file lacks both come back as "", while only a missing file
    // gives std::nullopt below.
    EXPECT_EQ(platform::siteValue("DataFolder"), "");
    EXPECT_EQ(platform::siteValue("ManufacturerModelName"), "");
  }
  ScopedEnv missing("QUILLHARBOR_SITE_CONF", (dir / "absent.conf").string());
  EXPECT_EQ(platform::siteValue("Manufacturer"), std::nullopt);
}

TEST(Environment, DataFolders) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/user/");
    ScopedEnv common("QUILLHARBOR_COMMON_DATA", "/srv/common");
    // The trailing slash of XDG_DATA_HOME is dropped from the answer.
    EXPECT_EQ(platform::localDataFolder(), "/data/user");
    EXPECT_EQ(platform::commonDataFolder(), "/srv/common");
  }
  ScopedEnv relative("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
  ScopedEnv home("HOME", "/home/someone");
  ScopedEnv common("QUILLHARBOR_COMMON_DATA", std::nullopt);
  // With only HOME usable, the local folder falls back to HOME plus .local/share, and with no
  // common variable the common folder falls back to /var/lib.
  EXPECT_EQ(platform::localDataFolder(), "/home/someone/.local/share");
  EXPECT_EQ(platform::commonDataFolder(), "/var/lib");
}

}  // namespace
}  // namespace qh::test
