// Building Encapsulated PDF and Secondary Capture data sets.

#include <cstdio>
#include <memory>
#include <regex>
#include <set>

#include <QPdfDocument>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include "common/PdfFixtures.h"
#include "common/TestSupport.h"
#include "support/DataSetBuilding.h"
#include "support/Elements.h"
#include "support/SequenceText.h"
#include "support/Uid.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

using support::GetStringArrayElement;
using support::GetStringElement;
using toolkit::TDcmDataSet;

// Tests building DICOM data sets from TDataSetParameters, with fill creating the base Encapsulated
// PDF data set and reporting the builder's error text on failure. CreatePDFDataSet or
// CreateSCDataSet then adds the object-specific parts, and AddPdfToDataSet embeds the document.
// Results are checked element by element, after a save and reload, and with an external object
// validator. The parameter struct is both read and written: generated study and series values are
// stored back into it, so later pages built from the same struct share them. Character-set choice,
// page pixel sizes and limits, sequence-item text and UID generation are covered as well.
std::unique_ptr<TDcmDataSet> fill(TDataSetParameters& p, INFORMATION_MODEL model = INFORMATION_MODEL_PATIENT_ROOT,
                                  int xfer = 0) {
  std::unique_ptr<TDcmDataSet> ds;
  std::string error;
  EXPECT_TRUE(support::CreateFillDataSet(xfer, model, ds, support::kEncapsulatedPdfStorage, "", p, &error)) << error;
  return ds;
}

// Returns every value of the element joined by backslashes; for example, the three Image Type
// values come back as ORIGINAL\SECONDARY\UNCOMPRESSED.
std::string get(const TDcmDataSet& ds, std::uint16_t g, std::uint16_t e) { return GetStringArrayElement(ds, g, e); }

// Only name and ID are set, so the builder must generate or leave out everything else.
TDataSetParameters patientOnly() {
  TDataSetParameters p;
  p.PatientName_0010_0010 = "DOE^JANE";
  p.PatientID_0010_0020 = "12345";
  return p;
}

// Fills the MWL_ fields the way a worklist answer would, plus the study, series, station and
// patient values.
TDataSetParameters fullWorklist() {
  TDataSetParameters p = patientOnly();
  p.StudyID_0020_0010 = "S1";
  p.StudyDescription_0008_1030 = "Referral letter";
  p.SeriesDescription_0008_103E = "Scanned documents";
  p.SeriesNumber_0020_0011 = "901";
  p.DefaultInstitutionName = "General Hospital";
  p.DefaultStationName_0008_1010 = "WARD7";
  p.OperatorsName_0008_1070 = "NURSE^ANNA";
  p.MWL_AccessionNumber_0008_0050 = "ACC42";
  p.MWL_ReferringPhysicianName_0008_0090 = "HOUSE^GREGORY";
  // The backslash separates two values within one field.
  p.MWL_OtherPatientIDs_0010_1000 = "OTHER1\\OTHER2";
  p.MWL_InstanceUID_0020_000D = "1.2.826.0.1.3680043.2.1125.1";
  p.MWL_RequestedProcedureID_0040_1001 = "RP7";
  p.PatientBirthDate_0010_0030 = "19700101";
  p.PatientSex_0010_0040 = "F";
  return p;
}

class DataSetBuilding : public ::testing::Test {
 protected:
  TempDir dir;
  // The variable names a site.conf in the fresh directory, which does not exist until a test
  // writes one.
  ScopedEnv site {"QUILLHARBOR_SITE_CONF", (dir / "site.conf").string()};
};

TEST_F(DataSetBuilding, NewStudyIsGeneratedOnceAndSharedByEveryPage) {
  TDataSetParameters p = patientOnly();
  // The first page finds the study date, time and UIDs empty, so it generates them and writes them
  // back into p.
  const auto first = fill(p);
  ASSERT_TRUE(support::CreatePDFDataSet(*first, ""));
  for (const std::string* generated : {&p.StudyDate_0008_0020, &p.SeriesDate_0008_0021, &p.StudyTime_0008_0030,
                                       &p.SeriesTime_0008_0031, &p.StudyInstanceUID_0020_000D,
                                       &p.SeriesInstanceUID_0020_000E}) {
    EXPECT_FALSE(generated->empty());
  }
  // Dates are eight digits (YYYYMMDD), and times are HHMMSS followed by three fractional digits.
  EXPECT_TRUE(std::regex_match(p.StudyDate_0008_0020, std::regex("\\d{8}")));
  EXPECT_TRUE(std::regex_match(p.StudyTime_0008_0030, std::regex("\\d{6}\\.\\d{3}")));
  // A copy is taken to compare against once the second page has reused p.
  const TDataSetParameters afterFirst = p;

  const auto second = fill(p);
  ASSERT_TRUE(support::CreatePDFDataSet(*second, ""));
  EXPECT_EQ(p.StudyInstanceUID_0020_000D, afterFirst.StudyInstanceUID_0020_000D);
  EXPECT_EQ(p.SeriesInstanceUID_0020_000E, afterFirst.SeriesInstanceUID_0020_000E);
  EXPECT_EQ(p.StudyTime_0008_0030, afterFirst.StudyTime_0008_0030);  // an existing study keeps its time
  for (auto tag : {std::pair {0x0020, 0x000D}, {0x0020, 0x000E}, {0x0008, 0x0020}, {0x0008, 0x0030}}) {
    EXPECT_EQ(get(*first, tag.first, tag.second), get(*second, tag.first, tag.second));
  }
  // Each page is its own instance, so the SOP Instance UID must differ while the study values
  // match.
  EXPECT_NE(get(*first, 0x0008, 0x0018), get(*second, 0x0008, 0x0018));
  EXPECT_EQ(get(*first, 0x0020, 0x000D), p.StudyInstanceUID_0020_000D);
}

TEST_F(DataSetBuilding, StudyTimeRules) {
  TDataSetParameters existing = patientOnly();
  // A given study UID marks an existing study, whose empty time is still filled in.
  existing.StudyInstanceUID_0020_000D = "1.2.3.4";
  fill(existing);
  EXPECT_FALSE(existing.StudyTime_0008_0030.empty());

  TDataSetParameters fresh = patientOnly();
  // Without a study UID this is a new study, so the given time is replaced by the current time
  // while the given date is kept.
  fresh.StudyTime_0008_0030 = "010203";
  fresh.StudyDate_0008_0020 = "20200202";
  const auto ds = fill(fresh);
  EXPECT_NE(fresh.StudyTime_0008_0030, "010203");  // a new study starts now
  EXPECT_EQ(get(*ds, 0x0008, 0x0030), fresh.StudyTime_0008_0030);
  EXPECT_EQ(get(*ds, 0x0008, 0x0020), "20200202");  // a given date stays
}

TEST_F(DataSetBuilding, WorklistModelTakesItsOwnValues) {
  TDataSetParameters p = fullWorklist();
  // Under the worklist model, the study-side accession number is ignored in favour of the MWL one.
  p.StudyAccessionNumber_0008_0050 = "NOT-USED";
  const auto ds = fill(p, INFORMATION_MODEL_MODALITY_WORKLIST);
  EXPECT_EQ(get(*ds, 0x0020, 0x000D), "1.2.826.0.1.3680043.2.1125.1");
  // The struct's own study UID is generated separately from the worklist UID that went into the
  // data set.
  EXPECT_FALSE(p.StudyInstanceUID_0020_000D.empty());  // still filled for a new study
  EXPECT_NE(p.StudyInstanceUID_0020_000D, p.MWL_InstanceUID_0020_000D);
  EXPECT_EQ(get(*ds, 0x0008, 0x0050), "ACC42");
  EXPECT_EQ(get(*ds, 0x0008, 0x0090), "HOUSE^GREGORY");
  EXPECT_EQ(get(*ds, 0x0010, 0x1000), "OTHER1\\OTHER2");
  EXPECT_EQ(get(*ds, 0x0040, 0x1001), "RP7");

  TDataSetParameters noUid = patientOnly();
  // With no worklist UID, one is generated and written back into the MWL field.
  const auto generated = fill(noUid, INFORMATION_MODEL_MODALITY_WORKLIST);
  EXPECT_FALSE(noUid.MWL_InstanceUID_0020_000D.empty());
  EXPECT_EQ(get(*generated, 0x0020, 0x000D), noUid.MWL_InstanceUID_0020_000D);

  TDataSetParameters studyRoot = fullWorklist();
  // The study root model writes none of the worklist-only values: Other Patient IDs is absent and
  // the accession number is empty.
  const auto other = fill(studyRoot, INFORMATION_MODEL_STUDY_ROOT);
  EXPECT_FALSE(other->Contains({0x0010, 0x1000}));
  EXPECT_EQ(get(*other, 0x0008, 0x0050), "");
}

// A worklist's sequence items come back from their one text as they went
// in, whatever bytes they hold (a peer's text may hold a tab or a line end,
// an ISO 2022 text escape bytes).
TEST(SequenceText, ItemsComeBackAsTheyWentIn) {
  // The cases are no rows, one plain row, and rows holding tabs, line ends, backslashes, empty
  // fields and escape bytes.
  const support::SequenceRows cases[] = {
      {},
      {{"24627-2", "LN", "", "CT Thorax"}},
      {{"a\tb", "tab\there", "line\nend", "back\\slash"}, {"", ""}, {"\x1b$B;3\x1b(B"}},
  };
  for (const auto& rows : cases) EXPECT_EQ(support::DecodeSequenceRows(support::EncodeSequenceRows(rows)), rows);
  // Fields are joined by a tab and rows by a line end, so the round trip above shows that the same
  // characters inside a field are escaped.
  EXPECT_EQ(support::EncodeSequenceRows({{"1.2", "3.4"}, {"5"}}), "1.2\t3.4\n5");
}

TEST_F(DataSetBuilding, ImageTypeFollowsTheTransferSyntaxAndOptionalElements) {
  TDataSetParameters p = patientOnly();
  // Only the third Image Type value follows the transfer syntax passed as xfer.
  EXPECT_EQ(get(*fill(p, INFORMATION_MODEL_PATIENT_ROOT, 22), 0x0008, 0x0008), "ORIGINAL\\SECONDARY\\COMPRESSED");
  const auto plain = fill(p);
  EXPECT_EQ(get(*plain, 0x0008, 0x0008), "ORIGINAL\\SECONDARY\\UNCOMPRESSED");
  // Optional elements without a value are left out entirely; an all-ASCII set writes no Specific
  // Character Set.
  EXPECT_FALSE(plain->Contains({0x0040, 0x1001}));
  EXPECT_FALSE(plain->Contains({0x0008, 0x0005}));
}

TEST_F(DataSetBuilding, ManufacturerFromTheSiteFile) {
  TDataSetParameters p = patientOnly();
  const auto withoutSite = fill(p);
  EXPECT_TRUE(withoutSite->Contains({0x0008, 0x0070}));  // required, empty when unknown
  EXPECT_EQ(get(*withoutSite, 0x0008, 0x0070), "");
  EXPECT_FALSE(withoutSite->Contains({0x0008, 0x1090}));

  // Writing the file between builds shows the site file is read again by the next build.
  writeFile(dir / "site.conf", "ManufacturerModelName=Ward Printer\n");
  const auto defaults = fill(p);
  // Once a site file exists, the manufacturer falls back to a built-in name even though the file
  // only gives the model.
  EXPECT_EQ(get(*defaults, 0x0008, 0x0070), "Orvane Solutions B.V.");
  EXPECT_EQ(get(*defaults, 0x0008, 0x1090), "Ward Printer");
}

TEST_F(DataSetBuilding, DeclaredCharacterSetMatchesTheBytes) {
  const std::string typed = "R\xC3\xB6ntgen";        // "Röntgen" typed, UTF-8
  const std::string latin1Name = "M\xFCller^Hans";   // received as ISO_IR 100
  const std::string cyrillic = "\xD0\x9B\xD1\x91\xD0\xB3\xD0\xBA\xD0\xB8\xD0\xB5";  // no Latin-1 form
  // Each case gives the query's character set, a received patient name and a typed description.
  // The received set is kept when the typed text fits it, and the text is converted down to it.
  // Otherwise ISO_IR 192 is declared and the name is converted to UTF-8. With no set given, the
  // bytes present decide.
  const struct {
    const char* what;
    std::string charset, name, description;
    std::string wantCharset, wantName, wantDescription;
  } cases[] = {
      {"typed UTF-8, no set from the query", "", "DOE^JANE", typed, "ISO_IR 192", "DOE^JANE", typed},
      {"typed text fits the patient's set", "ISO_IR 100", latin1Name, typed, "ISO_IR 100", latin1Name,
       "R\xF6ntgen"},
      {"typed text outside the patient's set", "ISO_IR 100", latin1Name, cyrillic, "ISO_IR 192",
       "M\xC3\xBCller^Hans", cyrillic},
      {"ASCII only", "ISO_IR 100", latin1Name, "Chest", "ISO_IR 100", latin1Name, "Chest"},
      {"already UTF-8", "ISO_IR 192", "M\xC3\xBCller", typed, "ISO_IR 192", "M\xC3\xBCller", typed},
      // A worklist that sends no character set: the bytes decide what is declared.
      {"no set, UTF-8 bytes", "", "M\xC3\xBCller^Hans", "Chest", "ISO_IR 192", "M\xC3\xBCller^Hans", "Chest"},
      {"no set, Latin-1 bytes", "", latin1Name, "Chest", "ISO_IR 100", latin1Name, "Chest"},
      {"no set, Latin-1 bytes and typed text", "", latin1Name, typed, "ISO_IR 100", latin1Name, "R\xF6ntgen"},
      // Japanese: the system's iconv lacks the name the DICOM library asks for.
      {"ISO 2022 IR 87 and typed text", "\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B", typed,
       "ISO_IR 192", "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E", typed},
      {"ISO 2022 IR 149 and typed text", "\\ISO 2022 IR 149", "Hong^Gildong=\x1b$)C\xC8\xAB^\x1b$)C\xB1\xE6\xB5\xBF",
       typed, "ISO_IR 192", "Hong^Gildong=\xED\x99\x8D^\xEA\xB8\xB8\xEB\x8F\x99", typed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDataSetParameters p = patientOnly();
    p.CharacterSet_0008_0005 = c.charset;
    p.PatientName_0010_0010 = c.name;
    p.StudyDescription_0008_1030 = c.description;
    const auto ds = fill(p);
    EXPECT_EQ(get(*ds, 0x0008, 0x0005), c.wantCharset);
    EXPECT_EQ(get(*ds, 0x0010, 0x0010), c.wantName);
    EXPECT_EQ(get(*ds, 0x0008, 0x1030), c.wantDescription);
  }
}

TEST_F(DataSetBuilding, OddLengthPdfRoundTripsByteForByte) {
  const auto pdf = dir / "odd.pdf";
  writePdf(pdf.string(), {{}});
  std::string bytes = readFile(pdf);
  // A newline is appended when the length is even, so the stored document always has an odd
  // length.
  if (bytes.size() % 2 == 0) bytes += "\n";
  writeFile(pdf, bytes);
  ASSERT_EQ(bytes.size() % 2, 1u);

  TDataSetParameters p = patientOnly();
  auto ds = fill(p);
  ASSERT_TRUE(support::CreatePDFDataSet(*ds, ""));
  support::AddPdfToDataSet(pdf.string(), *ds);
  const auto file = (dir / "epdf.dcm").string();
  ASSERT_TRUE(toolkit::TDcmFileFormat(*ds).SaveFile(file).Good());

  std::unique_ptr<TDcmDataSet> loaded;
  ASSERT_TRUE(toolkit::LoadFile(file, loaded).Good());
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(loaded->FindAndGetBytes({0x0042, 0x0011}, stored).Good());
  // DICOM values have even length, so one pad byte is added; for example, a 1001-byte file is
  // stored as 1002 bytes.
  EXPECT_EQ(stored.size(), bytes.size() + 1);  // padded on the wire
  // The Encapsulated Document Length keeps the true byte count, which lets a reader drop the pad
  // byte.
  const auto length = std::stoul(get(*loaded, 0x0042, 0x0015));
  ASSERT_EQ(length, bytes.size());
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length)), bytes);
}

TEST_F(DataSetBuilding, DocumentThatIsMissingOrNoPdfIsAnError) {
  TDataSetParameters p = patientOnly();
  auto ds = fill(p);
  // Both a missing file and a file without PDF content throw EDocumentError.
  EXPECT_THROW(support::AddPdfToDataSet((dir / "absent.pdf").string(), *ds), support::EDocumentError);
  writeFile(dir / "text.pdf", "just text");
  EXPECT_THROW(support::AddPdfToDataSet((dir / "text.pdf").string(), *ds), support::EDocumentError);
  // A failed add leaves no Encapsulated Document element behind.
  EXPECT_FALSE(ds->Contains({0x0042, 0x0011}));
}

TEST_F(DataSetBuilding, SecondaryCapturePagesAreRealRenderingsAtPointSize) {
  const auto pdf = (dir / "three.pdf").string();
  writePdf(pdf, {{QPageSize::A4, QPageLayout::Portrait},
                 {QPageSize::A4, QPageLayout::Landscape},
                 {QPageSize::Letter, QPageLayout::Portrait}});
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  ASSERT_EQ(document.pageCount(), 3);

  // At the default resolution pixels equal points: A4 is 595 x 842, landscape swaps the two, and
  // Letter is 612 x 792.
  const QSize expected[] = {{595, 842}, {842, 595}, {612, 792}};
  TDataSetParameters p = patientOnly();
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const QSize size = support::PagePixelSize(document.pagePointSize(page));
    EXPECT_EQ(size, expected[page]);
    // A fresh data set per page, but the same p, so all pages share one study.
    auto ds = fill(p);
    ASSERT_TRUE(support::CreateSCDataSet(*ds, size.width(), size.height(), page, document));
    std::uint16_t rows = 0, columns = 0;
    ds->FindAndGetUint16({0x0028, 0x0010}, rows);
    ds->FindAndGetUint16({0x0028, 0x0011}, columns);
    EXPECT_EQ(rows, size.height());
    EXPECT_EQ(columns, size.width());
    // Instance Number counts pages from 1.
    EXPECT_EQ(get(*ds, 0x0020, 0x0013), std::to_string(page + 1));
    EXPECT_EQ(get(*ds, 0x0008, 0x0016), support::kSecondaryCaptureImageStorage);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(ds->FindAndGetBytes({0x7FE0, 0x0010}, pixels).Good());
    // Pixels are stored as three interleaved bytes each, with no padding.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(rows) * columns * 3);
    if (page == 0) {
      // Reads the first sample of pixel (x, y) in row-major order.
      auto at = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * columns + x) * 3]; };
      EXPECT_LT(at(150, 150), 40);   // inside the black square
      EXPECT_LT(at(105, 195), 40);
      // Outside the square the page must be near white, showing it is rendered onto white paper
      // rather than onto a transparent black background.
      EXPECT_GT(at(50, 50), 215);    // paper, not a transparent black
      EXPECT_GT(at(250, 150), 215);
      EXPECT_GT(at(150, 250), 215);
    }
  }
}

// The resolution sets the pixel matrix and, above 72 dpi, the pixel
// spacing of the page's true size and one gray sample for a page without
// colour; at 72 dpi every page is what it has always been.
TEST_F(DataSetBuilding, ResolutionAndColourOfPageImages) {
  const auto pdf = (dir / "gray-and-red.pdf").string();
  {
    // Two A4 pages at 72 dpi without margins: a black square on page 1 and a red square on page 2,
    // each 100 to 200 points on both axes.
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.fillRect(QRectF(100, 100, 100, 100), Qt::black);
    writer.newPage();
    painter.fillRect(QRectF(100, 100, 100, 100), Qt::red);
  }
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  // Pixels are points times dpi/72, rounded. At 150 dpi, 595 becomes 1239.6, giving 1240, and 842
  // gives 1754. The spacing is 25.4/150 = 0.169333 mm. At 300 dpi the sizes are 2479 x 3508 and
  // the spacing is 0.0846667.
  const struct {
    int dpi, page;
    QSize size;
    const char* photometric;
    const char* spacing;
  } cases[] = {
      {72, 0, {595, 842}, "RGB", ""},
      {72, 1, {595, 842}, "RGB", ""},
      {150, 0, {1240, 1754}, "MONOCHROME2", "0.169333\\0.169333"},
      {150, 1, {1240, 1754}, "RGB", "0.169333\\0.169333"},
      {300, 0, {2479, 3508}, "MONOCHROME2", "0.0846667\\0.0846667"},
  };
  TDataSetParameters p = patientOnly();
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.dpi) + " dpi, page " + std::to_string(k.page + 1));
    const QSize size = support::PagePixelSize(document.pagePointSize(k.page), k.dpi);
    EXPECT_EQ(size, k.size);
    auto ds = fill(p);
    ASSERT_TRUE(support::CreateSCDataSet(*ds, size.width(), size.height(), k.page, document, nullptr, k.dpi));
    EXPECT_EQ(get(*ds, 0x0028, 0x0004), k.photometric);
    EXPECT_EQ(support::GetStringArrayElement(*ds, 0x0028, 0x0030), k.spacing);
    // Both pixel spacing elements carry the same value and are both empty at 72 dpi.
    EXPECT_EQ(support::GetStringArrayElement(*ds, 0x0018, 0x2010), k.spacing);
    // MONOCHROME2 has one sample per pixel; RGB has three.
    const std::size_t samples = std::string(k.photometric) == "RGB" ? 3 : 1;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(ds->FindAndGetBytes({0x7FE0, 0x0010}, pixels).Good());
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size.width()) * size.height() * samples);
    // The square's middle, at this resolution: black, or red.
    const std::size_t middle = (static_cast<std::size_t>(150 * k.dpi / 72) * size.width() + 150 * k.dpi / 72) * samples;
    // The bound of 256 holds for any byte, so page 2 is checked by the two comparisons that
    // follow.
    EXPECT_LT(pixels[middle], k.page == 0 ? 40 : 256);
    if (k.page == 1) {
      EXPECT_GT(pixels[middle], 200);      // red
      EXPECT_LT(pixels[middle + 1], 60);   // no green
    }
  }
}

TEST_F(DataSetBuilding, PageWithoutPixelsIsAnErrorNotAnObject) {
  const auto pdf = (dir / "one.pdf").string();
  writePdf(pdf, {{}});
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  TDataSetParameters p = patientOnly();
  auto ds = fill(p);
  std::string error;
  // Page index 1 on a one-page document fails, and the error counts pages from 1.
  EXPECT_FALSE(support::CreateSCDataSet(*ds, 595, 842, 1, document, &error));
  EXPECT_NE(error.find("Page 2"), std::string::npos);
  EXPECT_FALSE(support::CreateSCDataSet(*ds, 0, 842, 0, document, &error));
  // A failed page adds neither pixel data nor a SOP Instance UID.
  EXPECT_FALSE(ds->Contains({0x7FE0, 0x0010}));
  EXPECT_FALSE(ds->Contains({0x0008, 0x0018}));
  EXPECT_EQ(support::PagePixelSize(QSizeF(0.2, 842)), QSize());
  // Halves round to the even neighbour: 594.5 becomes 594 and 841.5 becomes 842.
  EXPECT_EQ(support::PagePixelSize(QSizeF(594.5, 841.5)), QSize(594, 842));  // halves to even
}

TEST_F(DataSetBuilding, PageSizesBeyondWhatAnImageShouldBe) {
  // 14400 points per side is the largest page accepted; anything larger, or under a pixel, is
  // refused with a reason.
  const struct {
    QSizeF points;
    bool renders;
    const char* problem;  // part of the reason when it does not
  } cases[] = {
      {{14401, 14401}, false, "Page 1 is 14401 x 14401 points; larger than 14400 x 14400"},
      {{0.2, 842}, false, "too small"},
      {{14400, 14400}, true, ""},
      {{14400, 200}, true, ""},
      {{595, 842}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.points.width()) + " x " + std::to_string(c.points.height()));
    const QSize size = support::PagePixelSize(c.points);
    const std::string problem = support::PageSizeProblem(c.points, 0);
    EXPECT_EQ(size.isEmpty(), !c.renders);
    // An empty expected problem matches any text, so only refused cases really check the message.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    if (!c.renders) continue;
    // An accepted page is scaled down to stay within kMaxPageImagePixels.
    EXPECT_LE(static_cast<long long>(size.width()) * size.height(), support::kMaxPageImagePixels);
    // Scaled down, not cut: the page keeps its shape.
    EXPECT_NEAR(static_cast<double>(size.width()) / size.height(), c.points.width() / c.points.height(), 0.01);
  }
}

// dciodvfy prints "Error - ..." for every violation of the object's definition.
std::string validationErrors(const std::string& file) {
  std::string output;
  // Runs the validator through the shell with stderr merged into the read stream.
  FILE* pipe = ::popen(("dciodvfy '" + file + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return "dciodvfy did not start";
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    // Only lines beginning with "Error" are kept; warnings are ignored.
    if (std::string(line).starts_with("Error")) output += line;
  }
  const int status = ::pclose(pipe);
  // The shell exits with 127 when the command is not found, and the message returned then fails
  // the empty comparison.
  if (status == -1 || WEXITSTATUS(status) == 127) return "dciodvfy is not installed";
  return output;
}

TEST_F(DataSetBuilding, ObjectsPassTheObjectValidator) {
  const auto pdf = (dir / "doc.pdf").string();
  writePdf(pdf, {{}});
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  writeFile(dir / "site.conf", "Manufacturer=Example\n");
  for (const bool full : {false, true}) {
    for (const bool sc : {false, true}) {
      SCOPED_TRACE(std::string(full ? "full worklist values" : "empty values") + (sc ? ", SC" : ", EPDF"));
      if (!full) ::unlink((dir / "site.conf").c_str());
      // An empty parameter struct leaves even the patient name blank, and the object must still
      // validate.
      TDataSetParameters p = full ? fullWorklist() : TDataSetParameters {};
      auto ds = fill(p, full ? INFORMATION_MODEL_MODALITY_WORKLIST : INFORMATION_MODEL_PATIENT_ROOT);
      if (sc) {
        ASSERT_TRUE(support::CreateSCDataSet(*ds, 595, 842, 0, document));
      } else {
        ASSERT_TRUE(support::CreatePDFDataSet(*ds, ""));
        support::AddPdfToDataSet(pdf, *ds);
      }
      const auto file = (dir / "object.dcm").string();
      ASSERT_TRUE(toolkit::TDcmFileFormat(*ds).SaveFile(file).Good());
      EXPECT_EQ(validationErrors(file), "");
    }
  }
}

// Each mode generates 100000 UIDs, and each must be valid, unique within the run and start with
// the site root or with "2.25.".
TEST(Uids, ValidAndUniqueWithAndWithoutRoot) {
  TempDir dir;
  writeFile(dir / "site.conf", "UIDRoot=1.2.826.0.1.3680043.10.999\n");
  for (const bool withRoot : {false, true}) {
    SCOPED_TRACE(withRoot ? "site root" : "2.25");
    ScopedEnv site("QUILLHARBOR_SITE_CONF", (dir / (withRoot ? "site.conf" : "absent.conf")).string());
    std::set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
      const std::string uid = support::GenerateUID("");
      ASSERT_TRUE(support::IsValidUID(uid)) << uid;
      ASSERT_TRUE(seen.insert(uid).second) << "repeated: " << uid;
      if (withRoot) ASSERT_TRUE(uid.starts_with("1.2.826.0.1.3680043.10.999.")) << uid;
      else ASSERT_TRUE(uid.starts_with("2.25.")) << uid;
    }
  }
}

TEST(Uids, SyntaxCheckAndUnusableRoot) {
  // The refused forms are empty, an empty component, a leading zero, a leading or trailing dot, a
  // letter, and 68 characters, over the 64 allowed.
  for (const char* bad : {"", "1..2", "1.02", ".1", "1.", "1.a", "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26"}) {
    EXPECT_FALSE(support::IsValidUID(bad)) << bad;
  }
  // A lone zero component is allowed; only multi-digit components may not start with 0.
  EXPECT_TRUE(support::IsValidUID("1.2.0.3"));
  // An invalid root is not used; generation falls back to the 2.25 arc.
  EXPECT_TRUE(support::GenerateUID("1.02.3").starts_with("2.25."));
  EXPECT_TRUE(support::GenerateUID("1.2.3.4.5.6.7.8.9.10.11.12.13.14").starts_with("2.25."));  // too long a root
  // A root ending in a dot is still used.
  EXPECT_TRUE(support::GenerateUID("1.2.3.").starts_with("1.2.3."));
}

}  // namespace
}  // namespace qh::test
