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
  const int warning = freeLoopbackPort();
  auto warner = startTestScp("status:B007", warning, "", "Elements coerced");
  const int noSyntax = freeLoopbackPort();
  auto picky = startTestScp("nosyntax", noSyntax);

  // The two pages spooled for the closed port are one document, and it
  // still waits after the later runs.
  const std::string waits = "quillharbor-send: 1 document waits for ARCHIVE at 127.0.0.1:" + std::to_string(closed) +
                            " since ";
  const struct {
    int port;
    std::vector<std::string> extra;
    int status;
    const char* word;
    std::string waiting;  // the line on stderr; empty: none
    std::string reported;  // in the error report on stderr; empty: no report
  } cases[] = {
      {storing, {}, 0, "stored", "", ""},
      {warning, {}, 0, "stored with warning 0xB007: Elements coerced", "", ""},
      {closed, {}, 3, "spooled", waits, "Information: While sending the document"},
      {closed, {"--no-spool"}, 1, "failed", waits, "Error: While sending the document"},
      {refusing, {}, 1, "kept", waits, "the destination does not accept Secondary Capture Image Storage"},
      {noSyntax, {}, 1, "kept", waits,
       "\nThe destination accepts Secondary Capture Image Storage (1.2.840.10008.5.1.4.1.1.7) in none of the "
       "transfer syntaxes offered: Explicit VR Little Endian (1.2.840.10008.1.2.1), Explicit VR Big Endian "
       "(1.2.840.10008.1.2.2), Implicit VR Little Endian (1.2.840.10008.1.2)\n"},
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
    if (c.reported.empty()) {
      EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.reported), std::string::npos) << r.err;
      // Safe in the spool is said so, and nothing asks for a button a terminal does not have.
      EXPECT_EQ(r.err.find("The document is safe"), c.status == 3 ? r.err.find("The document is safe") : std::string::npos);
      EXPECT_EQ(r.err.find("Press Ok"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Error: Error"), std::string::npos) << r.err;
    }
    const auto said = r.err.find(" wait");
    if (c.waiting.empty()) {
      EXPECT_EQ(said, std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("\n" + c.waiting), std::string::npos) << r.err;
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

std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

// A Japanese patient name in its ISO 2022 form and a typed German study
// description: the object says UTF-8 and holds both right.
TEST_F(SendTool, JapanesePatientWithTypedTextIsStoredAsUtf8) {
  const auto pdf = (dir / "letter.pdf").string();
  writePdf(pdf, {{}});
  const auto r = run({"--out", out, "--set", "CharacterSet_0008_0005=\\ISO 2022 IR 87", "--set",
                      "PatientName_0010_0010=Yamada^Tarou=\x1b$B;3ED\x1b(B", "--set",
                      "StudyDescription_0008_1030=\xC3\x9Cberweisung", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = lines(r.out).at(0);
  const std::string dump = commandOutput("dcmdump +U8 '" + file + "' 2>&1");
  EXPECT_NE(dump.find("[ISO_IR 192]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[\xC3\x9Cberweisung]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(0028,0301) CS [YES]"), std::string::npos) << dump;
  std::string errors;
  for (const auto& line : lines(commandOutput("dciodvfy '" + file + "' 2>&1"))) {
    if (line.starts_with("Error")) errors += line + "\n";
  }
  EXPECT_EQ(errors, "");
}

// Each kind of object in each model passes dciodvfy without an error, and
// its warnings are only those of what is written on purpose: Image Type,
// Operators' Name and the capture date and time the objects have always
// carried (outside the Encapsulated PDF's definition), Number of Frames "1"
// and an empty Laterality on a page image, the top-level Requested Procedure
// ID, and the retired Other Patient IDs beside its successor.
TEST_F(SendTool, EveryKindOfObjectInEveryModelPassesDciodvfy) {
  const auto pdf = (dir / "letter.pdf").string();
  writePdf(pdf, {{}});
  const std::string notInIod = "Warning - Attribute is not present in standard DICOM IOD - ";
  const std::string extended =
      "Warning - Dicom dataset contains attributes not present in standard DICOM IOD - this is a Standard Extended "
      "SOP Class";
  const std::set<std::string> pdfWarnings {notInIod + "(0x0008,0x0008) CS Image Type",
                                           notInIod + "(0x0008,0x1070) PN Operators' Name",
                                           notInIod + "(0x0018,0x1012) DA Date of Secondary Capture",
                                           notInIod + "(0x0018,0x1014) TM Time of Secondary Capture"};
  const std::set<std::string> pageWarnings {
      notInIod + "(0x0028,0x0008) IS Number of Frames",
      "Warning - is only permitted to be empty when actually unknown; should be absent (not empty) if an unpaired "
      "body part, and have a value if a paired body part - attribute <Laterality>"};
  const std::set<std::string> worklistWarnings {notInIod + "(0x0040,0x1001) SH Requested Procedure ID",
                                                notInIod + "(0x0010,0x1000) LO Other Patient IDs",
                                                "Warning - Dicom dataset contains retired attributes",
                                                "Warning - Retired attribute - (0x0010,0x1000) LO Other Patient IDs"};
  for (const std::string model : {"patient", "study", "mwl"}) {
    for (const std::string mode : {"epdf", "sc"}) {
      SCOPED_TRACE(model + " " + mode);
      const std::string folder = out + "/" + model + "-" + mode;
      fs::create_directories(folder);
      std::vector<std::string> args {"--out", folder, "--model", model, "--mode", mode, "--set",
                                     "PatientName_0010_0010=DOE^JANE", "--set", "PatientID_0010_0020=P1",
                                     "--set", "StudyID_0020_0010=S1", "--set", "OperatorsName_0008_1070=NURSE^NINA"};
      if (model == "mwl") {
        for (const char* field : {"MWL_RequestedProcedureID_0040_1001=RP1", "MWL_ScheduledProcedureStepID_0040_0009=SPS1",
                                  "MWL_OtherPatientIDs_0010_1000=OLD-1\\OLD-2",
                                  "MWL_RequestedProcedureDescription_0032_1060=CT Thorax",
                                  "MWL_ScheduledProtocolCodes_0040_0008=24627-2\tLN\t\tCT Thorax"}) {
          args.insert(args.end(), {"--set", field});
        }
      }
      args.push_back(pdf);
      const auto r = run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string file = lines(r.out).at(0);
      std::string errors;
      std::set<std::string> warnings;
      for (auto line : lines(commandOutput("dciodvfy '" + file + "' 2>&1"))) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.starts_with("Error")) errors += line + "\n";
        if (line.starts_with("Warning")) warnings.insert(line);
      }
      EXPECT_EQ(errors, "");
      std::set<std::string> expected = mode == "epdf" ? pdfWarnings : pageWarnings;
      if (model == "mwl") expected.insert(worklistWarnings.begin(), worklistWarnings.end());
      expected.insert(extended);
      EXPECT_EQ(warnings, expected);
    }
  }
}

// Page images are offered compressed without loss and sent in the first
// syntax the archive takes: JPEG-LS, RLE, or uncompressed. Decompressed with
// DCMTK's own tools, every one holds the same pixels as the uncompressed
// one. Spooled while the archive is away, a page waits compressed and the
// spooler decompresses it for an archive that takes only uncompressed data.
TEST_F(SendTool, PageImagesAreCompressedWithoutLossAsTheArchiveAccepts) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  const auto pdf = (dir / "letter.pdf").string();
  writePdf(pdf, {{}});
  const struct {
    const char* name;
    std::vector<std::string> accepts;  // storescp's options
    const char* syntax;                // what the archive receives
    const char* decompress;            // DCMTK's tool that gives the plain pixels back
  } cases[] = {
      {"JPEG-LS", {"+xt"}, "1.2.840.10008.1.2.4.80", "/usr/bin/dcmdjpls"},
      {"RLE", {"+xr"}, "1.2.840.10008.1.2.5", "/usr/bin/dcmdrle"},
      {"uncompressed only", {}, "1.2.840.10008.1.2.1", ""},
  };
  const auto pixelsOf = [](const std::string& file) {
    std::vector<std::uint8_t> pixels;
    EXPECT_TRUE(load(file)->FindAndGetBytes({0x7FE0, 0x0010}, pixels).Good()) << file;
    return pixels;
  };
  const auto receivedFile = [](const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) return e.path().string();
    return std::string();
  };
  std::vector<std::uint8_t> plain;
  for (int round = 0; round < 2; ++round) {  // the uncompressed one first, to compare with
    for (const auto& k : cases) {
      if ((round == 0) != (*k.decompress == 0)) continue;
      SCOPED_TRACE(k.name);
      const fs::path received = dir / ("received-" + std::to_string(&k - cases));
      fs::create_directories(received);
      const int port = freeLoopbackPort();
      auto archive = startStorescp(received.string(), port, "ARCHIVE", k.accepts);
      const auto r = run({"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", "--mode", "sc",
                          "--no-spool", pdf});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::string file = receivedFile(received);
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(commandOutput("dcmdump -q -Un -s +P 0002,0010 '" + file + "' | sed 's/.*\\[//; s/\\].*//'"),
                std::string(k.syntax) + "\n");
      std::string errors;
      for (const auto& line : lines(commandOutput("dciodvfy '" + file + "' 2>&1"))) {
        if (line.starts_with("Error")) errors += line + "\n";
      }
      EXPECT_EQ(errors, "");
      if (*k.decompress == 0) {
        plain = pixelsOf(file);
        ASSERT_FALSE(plain.empty());
        continue;
      }
      const std::string back = (dir / "back.dcm").string();
      ASSERT_EQ(runProgram(k.decompress, {file, back}).status, 0);
      EXPECT_TRUE(pixelsOf(back) == plain) << "the decompressed pixels differ from the uncompressed page";
    }
  }

  // The archive away: the page waits compressed; back, but taking only
  // uncompressed data, it gets the same pixels from the spooler.
  const int port = freeLoopbackPort();
  const auto r = run({"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", "--mode", "sc", pdf});
  ASSERT_EQ(r.status, 3) << r.out << r.err;
  killProcessesOf(QH_KESTRELRUN, dir.str());
  std::string spooled;
  for (const auto& e : fs::directory_iterator(dir / "local/Quillharbor/Spool")) {
    if (e.path().extension() == ".dcm") spooled = e.path().string();
  }
  ASSERT_FALSE(spooled.empty());
  EXPECT_NE(commandOutput("dcmdump -q -Un -s +P 0002,0010 '" + spooled + "'").find("1.2.840.10008.1.2.4.80"),
            std::string::npos);
  const fs::path received = dir / "received-late";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), port);
  ASSERT_EQ(runProgram(QH_KESTRELRUN, {"--retry-ms", "100"}).status, 0);
  const std::string file = receivedFile(received);
  ASSERT_FALSE(file.empty());
  EXPECT_NE(commandOutput("dcmdump -q -Un -s +P 0002,0010 '" + file + "'").find("1.2.840.10008.1.2.1"), std::string::npos);
  EXPECT_TRUE(pixelsOf(file) == plain);
}

// A document that is no PDF anybody could open never reaches the archive: a
// folder or a missing file is an error; a file that is there is kept whole
// with the reason.
TEST_F(SendTool, DocumentsThatCannotBeOpenedAreRefused) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  const auto good = (dir / "good.pdf").string();
  writePdf(good, {{}});
  const std::string bytes = readFile(good);
  fs::create_directories(dir / "folder.pdf");
  writeFile(dir / "half.pdf", bytes.substr(0, bytes.size() / 2));
  writeFile(dir / "noise.pdf", "%PDF-1.4\n" + std::string(3000, '\x9c'));
  ASSERT_EQ(std::system(("gs -q -sDEVICE=pdfwrite -sOwnerPassword=owner -sUserPassword=user -o '" +
                         (dir / "locked.pdf").string() + "' '" + good + "' > /dev/null 2>&1").c_str()),
            0);
  const int port = freeLoopbackPort();
  fs::create_directories(dir / "received");
  auto archive = startStorescp((dir / "received").string(), port);
  const struct {
    const char* name;
    int status;  // when sending; writing objects ends with 1 in every case
    const char* says;
  } cases[] = {
      {"folder.pdf", 1, "is a folder, not a PDF file"},
      {"absent.pdf", 1, "does not exist"},
      {"half.pdf", 4, "cannot be read as a PDF"},
      {"noise.pdf", 4, "cannot be read as a PDF"},
      {"locked.pdf", 4, "protected by a password"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"epdf", "sc"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      const auto doc = (dir / c.name).string();
      const auto written = run({"--out", out, "--mode", mode, doc});
      EXPECT_EQ(written.status, 1);
      EXPECT_NE(written.err.find(c.says), std::string::npos) << written.err;
      const auto sent = run({"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", "--mode",
                             mode, doc});
      EXPECT_EQ(sent.status, c.status) << sent.err;
      EXPECT_NE(sent.err.find(c.says), std::string::npos) << sent.err;
    }
  }
  EXPECT_EQ(filesIn(out), 0u);
  EXPECT_EQ(filesIn(dir / "received"), 0u);
  const auto help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: quillharbor-send")) << help.out;
}

// A folder where the settings file should be reads as no settings: the
// defaults, and the document goes its way.
TEST_F(SendTool, FolderInPlaceOfTheSettingsFileGivesTheDefaults) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "local").string());
  fs::create_directories(dir / "local/Quillharbor/Config/Quillharbor.ini");
  const auto pdf = (dir / "letter.pdf").string();
  writePdf(pdf, {{}});
  const int port = freeLoopbackPort();
  fs::create_directories(dir / "received");
  auto archive = startStorescp((dir / "received").string(), port);
  const auto r = run({"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", pdf});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(filesIn(dir / "received"), 1u);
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
