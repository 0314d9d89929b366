// quillharbor-send as a script uses it: objects built into a folder, the
// exit status, and clear errors for bad input.

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<toolkit::TDcmDataSet> load(const std::string& file) {
  std::unique_ptr<toolkit::TDcmDataSet> ds;
  EXPECT_TRUE(toolkit::LoadFile(file, ds).Good()) << file;
  return ds;
}

class SendTool : public ::testing::Test {
 protected:
  void TearDown() override { killProcessesOf(QH_KESTRELRUN, dir.str()); }

  ProgramResult run(const std::vector<std::string>& args) { return runProgram(QH_SEND_TOOL, args); }
  std::size_t filesIn(const fs::path& d) const {
    std::error_code ec;
    return fs::exists(d) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(d, ec), {})) : 0;
  }

  TempDir dir;
  std::string out = (dir / "out").string();
  ScopedEnv site {"QUILLHARBOR_SITE_CONF", (dir / "site.conf").string()};
};

TEST_F(SendTool, EncapsulatedPdfWithFieldsSet) {
  const auto pdf = (dir / "letter.pdf").string();
  writePdf(pdf, {{}});
  const auto r = run({"--out", out, "--set", "PatientName_0010_0010=DOE^JANE", "--set",
                      "PatientID_0010_0020=12345", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto printed = lines(r.out);
  ASSERT_EQ(printed.size(), 1u);
  auto ds = load(printed[0]);
  const std::string uid = support::GetStringElement(*ds, 0x0008, 0x0018);
  EXPECT_EQ(fs::path(printed[0]).filename().string(), uid + ".dcm");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.104.1");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0010, 0x0010), "DOE^JANE");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0010, 0x0020), "12345");
}

TEST_F(SendTool, SecondaryCaptureObjectsShareStudyAndSeries) {
  const auto pdf = (dir / "three.pdf").string();
  writePdf(pdf, {{}, {QPageSize::A4, QPageLayout::Landscape}, {QPageSize::Letter}});
  const auto r = run({"--out", out, "--mode", "sc", "--model", "mwl", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto printed = lines(r.out);
  ASSERT_EQ(printed.size(), 3u);
  std::set<std::string> studies, series, instances;
  for (const auto& file : printed) {
    auto ds = load(file);
    studies.insert(support::GetStringElement(*ds, 0x0020, 0x000D));
    series.insert(support::GetStringElement(*ds, 0x0020, 0x000E));
    instances.insert(support::GetStringElement(*ds, 0x0008, 0x0018));
  }
  EXPECT_EQ(studies.size(), 1u);
  EXPECT_EQ(series.size(), 1u);
  EXPECT_EQ(instances.size(), 3u);
}

TEST_F(SendTool, UsageErrors) {
  const auto pdf = (dir / "doc.pdf").string();
  writePdf(pdf, {{}});
  const std::vector<std::vector<std::string>> cases {
      {"--out", out, "--set", "NoSuchField=1", pdf},
      {"--out", out, "--set", "PatientName_0010_0010", pdf},
      {"--out", out, "--mode", "tiff", pdf},
      {"--out", out, "--model", "series", pdf},
      {"--out", out},
      {pdf},
      {"--out", out, pdf, pdf},
      {"--out", out, "--bogus", pdf},
      {"--out"},
  };
  for (const auto& args : cases) {
    const auto r = run(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(filesIn(out), 0u);
}

TEST_F(SendTool, UnusableDocumentIsAClearErrorAndWritesNothing) {
  writeFile(dir / "text.pdf", "plain text, no PDF");
  writeFile(dir / "empty.pdf", "");
  for (const char* mode : {"epdf", "sc"}) {
    for (const char* name : {"absent.pdf", "text.pdf", "empty.pdf"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      const auto doc = (dir / name).string();
      const auto r = run({"--out", out, "--mode", mode, doc});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(doc), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(filesIn(out), 0u);
}

TEST_F(SendTool, SendsAndSaysWhatBecameOfEachObject) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  ScopedEnv common("QUILLHARBOR_COMMON_DATA", (dir / "common").string());
  const auto pdf = (dir / "two.pdf").string();
  writePdf(pdf, {{}, {}});
  const int closed = freeLoopbackPort();
  const int refusing = freeLoopbackPort();
  auto refuser = startTestScp("refuse", refusing);
  const int storing = freeLoopbackPort();
  fs::create_directories(dir / "received");
  auto archive = startStorescp((dir / "received").string(), storing);

  const struct {
    int port;
    std::vector<std::string> extra;
    int status;
    const char* word;
  } cases[] = {
      {storing, {}, 0, "stored"},
      {closed, {}, 3, "spooled"},
      {closed, {"--no-spool"}, 1, "failed"},
      {refusing, {}, 1, "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + std::string(" ") + std::to_string(c.extra.size()));
    std::vector<std::string> args {"--host", "127.0.0.1", "--port", std::to_string(c.port), "--aet", "ARCHIVE",
                                   "--timeout", "5", "--mode", "sc"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(pdf);
    const auto r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto printed = lines(r.out);
    ASSERT_EQ(printed.size(), 2u) << r.out;
    for (const auto& line : printed) {
      EXPECT_TRUE(line.starts_with("2.25.")) << line;
      EXPECT_TRUE(line.ends_with(std::string(" ") + c.word)) << line;
    }
  }
  EXPECT_EQ(run({"--host", "127.0.0.1", "--port", "104", pdf}).status, 2);
  EXPECT_EQ(run({"--host", "127.0.0.1", "--port", "104", "--aet", "A", "--out", out, pdf}).status, 2);
  EXPECT_EQ(run({"--host", "127.0.0.1", "--port", "104", "--aet", "A", "--timeout", "soon", pdf}).status, 2);
}

}  // namespace
}  // namespace qh::test
