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
  // A destination nobody can send to is a usage error, not a spooled document.
  const auto badPort = run({"--host", "127.0.0.1", "--port", "70000", "--aet", "A", pdf});
  EXPECT_EQ(badPort.status, 2);
  EXPECT_NE(badPort.err.find("port \"70000\""), std::string::npos) << badPort.err;
}

// With the archive away and the spool folder unusable, the objects go to the
// Failed folder; with that unusable too, the document itself stays, and the
// exit status and the message say which.
TEST_F(SendTool, OfflineDocumentIsKeptWhenTheSpoolCannotTakeIt) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  const auto data = dir / "local/Quillharbor";
  const auto pdf = (dir / "five.pdf").string();
  writePdf(pdf, {{}, {}, {}, {}, {}});
  const struct {
    bool failedBlocked;
    int status;
    const char* word;
    std::size_t keptFiles;
  } cases[] = {{false, 1, "kept", 10}, {true, 4, "failed", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fs::remove_all(data);
    writeFile(data / "Spool", "x\n");
    if (c.failedBlocked) writeFile(data / "Failed", "x\n");
    const auto r = run({"--host", "127.0.0.1", "--port", std::to_string(freeLoopbackPort()), "--aet", "PACS", "--mode",
                        "sc", pdf});
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto printed = lines(r.out);
    EXPECT_EQ(printed.size(), 5u) << r.out;
    for (const auto& line : printed) EXPECT_TRUE(line.ends_with(std::string(" ") + c.word)) << line;
    if (!c.failedBlocked) EXPECT_EQ(filesIn(data / "Failed"), c.keptFiles);  // five objects, five reasons
    if (c.failedBlocked) EXPECT_NE(r.err.find("kept as " + pdf), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(pdf));
  }
}

// A page that cannot be rendered must not leave a document with a gap in the
// archive: nothing is stored, and the whole document is kept with the reason.
TEST_F(SendTool, DocumentWithAnUnrenderablePageIsKeptWhole) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  const auto pdf = (dir / "gap.pdf").string();
  // The second page is far too small to be rendered as an image.
  writeFile(pdf,
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
            "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 0.2 0.2] >> endobj\n"
            "trailer << /Root 1 0 R >>\n%%EOF\n");
  const int port = freeLoopbackPort();
  fs::create_directories(dir / "received");
  auto archive = startStorescp((dir / "received").string(), port);
  const auto r = run({"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", "--mode", "sc", pdf});
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_NE(r.err.find("Page 2"), std::string::npos) << r.err;
  EXPECT_EQ(filesIn(dir / "received"), 0u);
  const auto failed = dir / "local/Quillharbor/Failed";
  std::string keptPdf, reason;
  std::error_code ec;
  for (fs::directory_iterator it(failed, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".pdf") keptPdf = readFile(it->path());
    if (it->path().extension() == ".txt") reason = readFile(it->path());
  }
  EXPECT_EQ(keptPdf, readFile(pdf));
  EXPECT_NE(reason.find("Page 2"), std::string::npos) << reason;
}

}  // namespace
}  // namespace qh::test
