#include "DataSetBuilding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/time.h>
#include <vector>

#include <QImage>
#include <QPdfDocument>

#include "AppFolders.h"
#include "CharacterSets.h"
#include "Elements.h"
#include "SequenceText.h"
#include "Uid.h"
#include "platform/Log.h"
#include "platform/SiteConfig.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

using toolkit::TDcmDataSet;
using toolkit::TDcmTagKey;

namespace {

constexpr const char* kDefaultManufacturer = "Orvane Solutions B.V.";
constexpr const char* kCaptureDeviceManufacturer = "Orvane Solutions bv.";
constexpr const char* kSoftwareVersion = "2.1";
constexpr const char* kUtf8 = "ISO_IR 192";
constexpr int kMaxPagePixels = 14400;  // the largest page a PDF can describe, in points

struct Now {
  std::string date;  // yyyyMMdd
  std::string time;  // hhnnss.zzz
};

Now now() {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  std::tm tm {};
  ::localtime_r(&tv.tv_sec, &tm);
  char date[16];
  char time[32];
  std::strftime(date, sizeof date, "%Y%m%d", &tm);
  std::snprintf(time, sizeof time, "%02d%02d%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return {date, time};
}

struct TypedText {
  TDcmTagKey tag;
  std::string utf8;
};

void setError(std::string* error, const std::string& text) {
  log::error(text);
  if (error) *error = text;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The whole data set as UTF-8, typed texts put back as they were typed.
bool convertToUtf8(TDcmDataSet& dataSet, const std::string& declared, const std::vector<TypedText>& foreign,
                   std::string* error) {
  log::message("Typed text outside \"" + declared + "\": the data set becomes UTF-8");
  for (const auto& t : foreign) dataSet.Remove(t.tag);
  if (IsMultiByteIso2022(declared)) {
    // The DICOM library would ask the system's iconv for converter names it
    // lacks; these sets are decoded here.
    toolkit::TDcmTagKey failed;
    if (!dataSet.ConvertTexts(
            [&](const std::string& v, bool personName) { return MultiByteIso2022ToUtf8(v, declared, personName); },
            &failed)) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "(%04X,%04X)", failed.group, failed.element);
      setError(error, "The patient's values cannot be read in the character set \"" + declared + "\": " + tag);
      return false;
    }
    PutAnsiElement(dataSet, 0x0008, 0x0005, kUtf8);
  } else {
    const auto condition = dataSet.ConvertToUTF8();
    if (condition.Bad()) {
      setError(error, "The typed texts cannot be stored with the patient's character set \"" + declared +
                          "\": " + condition.Text());
      return false;
    }
  }
  for (const auto& t : foreign) PutUtf8Element(dataSet, t.tag.group, t.tag.element, t.utf8);
  return true;
}

// Typed texts arrive as UTF-8, while the patient's values keep the character
// set the query declared. Makes the declared set cover both: typed texts are
// stored in the patient's set when it has their characters; otherwise the
// whole data set becomes UTF-8. Values that came without a declared set but
// with bytes beyond ASCII get one that holds them: UTF-8 when they are valid
// UTF-8, else Latin-1 (the guess is logged).
bool agreeCharacterSet(TDcmDataSet& dataSet, const std::vector<TypedText>& typed, std::string* error) {
  std::string declared = trimmed(GetStringArrayElement(dataSet, 0x0008, 0x0005));
  if (declared.empty()) {
    bool nonAscii = false;
    bool utf8 = true;
    dataSet.ForEachText([&](toolkit::TDcmTagKey tag, const std::string& value) {
      const bool isTyped = std::any_of(typed.begin(), typed.end(), [&](const TypedText& t) {
        return t.tag.group == tag.group && t.tag.element == tag.element;
      });
      if (isTyped || IsAscii(value)) return;
      nonAscii = true;
      utf8 = utf8 && IsValidUtf8(value);
    });
    if (nonAscii) {
      declared = utf8 ? kUtf8 : "ISO_IR 100";
      log::text("Character set guessed for values that came without one", declared);
      PutAnsiElement(dataSet, 0x0008, 0x0005, declared);
    }
  }

  std::vector<TypedText> foreign;
  for (const auto& t : typed) {
    if (!IsAscii(t.utf8) && IsValidUtf8(t.utf8)) foreign.push_back(t);
  }
  if (foreign.empty()) return true;
  if (declared == kUtf8) return true;
  if (declared.empty()) {
    PutAnsiElement(dataSet, 0x0008, 0x0005, kUtf8);
    return true;
  }

  std::vector<std::string> converted;
  for (const auto& t : foreign) {
    auto bytes = Utf8ToCharacterSet(t.utf8, declared);
    if (!bytes) break;
    converted.push_back(std::move(*bytes));
  }
  if (converted.size() == foreign.size()) {
    for (std::size_t i = 0; i < foreign.size(); ++i) {
      PutAnsiElement(dataSet, foreign[i].tag.group, foreign[i].tag.element, converted[i]);
    }
    return true;
  }
  return convertToUtf8(dataSet, declared, foreign, error);
}

// A text into an item of a sequence, as its bytes are.
void putInItem(toolkit::TDcmItem& item, std::uint16_t g, std::uint16_t e, const std::string& bytes) {
  auto element = std::make_unique<toolkit::TDcmElement>(g, e);
  element->PutString(bytes);
  item.Insert(std::move(element), true);
}

// The code items kept as sequence text, into a code sequence of `item`.
void putCodes(toolkit::TDcmItem& item, std::uint16_t g, std::uint16_t e, const std::string& codes) {
  for (const auto& code : DecodeSequenceRows(codes)) {
    if (code.size() < 4 || code[0].empty()) continue;  // a code without a value says nothing
    auto entry = item.AddSeqItem(g, e);
    if (!entry) continue;
    putInItem(*entry, 0x0008, 0x0100, code[0]);
    putInItem(*entry, 0x0008, 0x0102, code[1]);
    if (!code[2].empty()) putInItem(*entry, 0x0008, 0x0103, code[2]);
    putInItem(*entry, 0x0008, 0x0104, code[3]);
  }
}

// The order and step of the worklist item the document belongs to, and the
// moment it was made, as IHE Scheduled Workflow links a document to its
// order: with several requested procedures under one accession number only
// these tell which one it was.
void putWorklistOrder(TDcmDataSet& ds, TDataSetParameters& p, const Now& current) {
  // A patient typed by hand has no order: no item that would name none.
  const bool ordered = !p.MWL_RequestedProcedureID_0040_1001.empty() ||
                       !p.MWL_ScheduledProcedureStepID_0040_0009.empty() || !p.MWL_AccessionNumber_0008_0050.empty();
  if (!ordered) return;
  if (auto request = ds.AddSeqItem(0x0040, 0x0275)) {
    toolkit::TDcmItem& item = *request;
    if (!p.MWL_AccessionNumber_0008_0050.empty()) putInItem(item, 0x0008, 0x0050, p.MWL_AccessionNumber_0008_0050);
    for (const auto& issuer : DecodeSequenceRows(p.MWL_IssuerOfAccessionNumber_0008_0051)) {
      if (issuer.size() < 3 || (issuer[0].empty() && issuer[1].empty())) continue;
      if (auto entry = item.AddSeqItem(0x0008, 0x0051)) {
        if (!issuer[0].empty()) putInItem(*entry, 0x0040, 0x0031, issuer[0]);
        if (!issuer[1].empty()) {
          putInItem(*entry, 0x0040, 0x0032, issuer[1]);
          putInItem(*entry, 0x0040, 0x0033, issuer[2]);
        }
      }
    }
    if (!p.MWL_RequestedProcedureDescription_0032_1060.empty()) {
      putInItem(item, 0x0032, 0x1060, p.MWL_RequestedProcedureDescription_0032_1060);
    }
    putCodes(item, 0x0032, 0x1064, p.MWL_RequestedProcedureCodes_0032_1064);
    if (!p.MWL_ScheduledProcedureStepDescription_0040_0007.empty()) {
      putInItem(item, 0x0040, 0x0007, p.MWL_ScheduledProcedureStepDescription_0040_0007);
    }
    putCodes(item, 0x0040, 0x0008, p.MWL_ScheduledProtocolCodes_0040_0008);
    if (!p.MWL_ScheduledProcedureStepID_0040_0009.empty()) {
      putInItem(item, 0x0040, 0x0009, p.MWL_ScheduledProcedureStepID_0040_0009);
    }
    if (!p.MWL_RequestedProcedureID_0040_1001.empty()) {
      putInItem(item, 0x0040, 0x1001, p.MWL_RequestedProcedureID_0040_1001);
    }
  }
  for (const auto& study : DecodeSequenceRows(p.MWL_ReferencedStudies_0008_1110)) {
    if (study.size() < 2 || study[1].empty()) continue;
    if (auto entry = ds.AddSeqItem(0x0008, 0x1110)) {
      putInItem(*entry, 0x0008, 0x1150, study[0]);
      putInItem(*entry, 0x0008, 0x1155, study[1]);
    }
  }
  // Every page of the document shares the step it was performed in.
  if (p.PerformedProcedureStepStartDate_0040_0244.empty()) {
    p.PerformedProcedureStepStartDate_0040_0244 = current.date;
    p.PerformedProcedureStepStartTime_0040_0245 = current.time;
  }
  if (p.PerformedProcedureStepID_0040_0253.empty()) {
    // At most 16 characters: date and time to the second tell one
    // workstation's documents apart.
    p.PerformedProcedureStepID_0040_0253 =
        p.PerformedProcedureStepStartDate_0040_0244 + p.PerformedProcedureStepStartTime_0040_0245.substr(0, 6);
  }
  PutAnsiElement(ds, 0x0040, 0x0244, p.PerformedProcedureStepStartDate_0040_0244);
  PutAnsiElement(ds, 0x0040, 0x0245, p.PerformedProcedureStepStartTime_0040_0245);
  PutAnsiElement(ds, 0x0040, 0x0253, p.PerformedProcedureStepID_0040_0253);
  const std::string& performed = p.MWL_ScheduledProcedureStepDescription_0040_0007.empty()
                                     ? p.MWL_RequestedProcedureDescription_0032_1060
                                     : p.MWL_ScheduledProcedureStepDescription_0040_0007;
  if (!performed.empty()) PutAnsiElement(ds, 0x0040, 0x0254, performed);
}

}  // namespace

bool CreateFillDataSet(int xfer, INFORMATION_MODEL model, std::unique_ptr<TDcmDataSet>& dataSet,
                       const std::string& sopClassUid, const std::string& /*sopInstanceUid*/,
                       TDataSetParameters& p, std::string* error) {
  log::LogMethod method("CreateFillDataSet");
  const bool newStudy = p.StudyInstanceUID_0020_000D.empty();
  const bool mwl = model == INFORMATION_MODEL_MODALITY_WORKLIST;
  const Now current = now();
  log::text("SOPClassUID", sopClassUid);
  log::message("Step 1");
  dataSet = std::make_unique<TDcmDataSet>(xfer);
  TDcmDataSet& ds = *dataSet;
  std::vector<TypedText> typed;
  // A field that holds the peer's bytes (the worklist's or study's own
  // text, untouched) goes in as it came; any other is typed UTF-8, fitted
  // into the declared set below.
  auto putTyped = [&](std::uint16_t g, std::uint16_t e, const std::string& text, const char* field = nullptr) {
    PutAnsiElement(ds, g, e, text);
    if (field == nullptr || !p.isPeerText(field)) typed.push_back({{g, e}, text});
  };

  PutUtf8Element(ds, 0x0008, 0x0008,
                 xfer != 0 ? "ORIGINAL\\SECONDARY\\COMPRESSED" : "ORIGINAL\\SECONDARY\\UNCOMPRESSED");
  if (!p.CharacterSet_0008_0005.empty()) PutAnsiElement(ds, 0x0008, 0x0005, p.CharacterSet_0008_0005);
  if (p.StudyDate_0008_0020.empty()) p.StudyDate_0008_0020 = current.date;
  PutAnsiElement(ds, 0x0008, 0x0020, p.StudyDate_0008_0020);
  if (p.SeriesDate_0008_0021.empty()) p.SeriesDate_0008_0021 = current.date;
  PutAnsiElement(ds, 0x0008, 0x0021, p.SeriesDate_0008_0021);
  PutAnsiElement(ds, 0x0008, 0x0023, current.date);
  if (newStudy || p.StudyTime_0008_0030.empty()) p.StudyTime_0008_0030 = current.time;
  PutAnsiElement(ds, 0x0008, 0x0030, p.StudyTime_0008_0030);
  if (p.SeriesTime_0008_0031.empty()) p.SeriesTime_0008_0031 = current.time;
  PutAnsiElement(ds, 0x0008, 0x0031, p.SeriesTime_0008_0031);
  log::message("Step 2");
  PutAnsiElement(ds, 0x0008, 0x0033, current.time);
  if (mwl) PutAnsiElement(ds, 0x0008, 0x0050, p.MWL_AccessionNumber_0008_0050);
  else putTyped(0x0008, 0x0050, p.StudyAccessionNumber_0008_0050, "StudyAccessionNumber_0008_0050");
  PutUtf8Element(ds, 0x0008, 0x0060, "OT");
  PutUtf8Element(ds, 0x0008, 0x0064, "WSD");

  // Without the site file the manufacturer is unknown: the attribute stays, empty.
  const auto site = platform::readSiteConfig();
  std::string manufacturer;
  if (site) {
    manufacturer = GetRegistryParameter("Manufacturer");
    log::text("RegistryValue", manufacturer);
    if (manufacturer.empty()) manufacturer = kDefaultManufacturer;
    log::text("RegistryValue", manufacturer);
  }
  PutAnsiElement(ds, 0x0008, 0x0070, manufacturer);
  putTyped(0x0008, 0x0080, p.DefaultInstitutionName);
  log::boolean("MWLMode", mwl);
  log::text("StudyRef", p.StudyReferringPhysicianName_0008_0090);
  log::text("MWL_ref", p.MWL_ReferringPhysicianName_0008_0090);
  if (mwl) putTyped(0x0008, 0x0090, p.MWL_ReferringPhysicianName_0008_0090, "MWL_ReferringPhysicianName_0008_0090");
  else putTyped(0x0008, 0x0090, p.StudyReferringPhysicianName_0008_0090, "StudyReferringPhysicianName_0008_0090");
  putTyped(0x0008, 0x1010, p.DefaultStationName_0008_1010);
  putTyped(0x0008, 0x103E, p.SeriesDescription_0008_103E, "SeriesDescription_0008_103E");
  putTyped(0x0008, 0x1070, p.OperatorsName_0008_1070);
  PutAnsiElement(ds, 0x0010, 0x0010, p.PatientName_0010_0010);
  PutAnsiElement(ds, 0x0010, 0x0020, p.PatientID_0010_0020);
  if (!p.IssuerOfPatientID_0010_0021.empty()) PutAnsiElement(ds, 0x0010, 0x0021, p.IssuerOfPatientID_0010_0021);
  putTyped(0x0020, 0x0010, p.StudyID_0020_0010, "StudyID_0020_0010");
  putTyped(0x0008, 0x1030, p.StudyDescription_0008_1030, "StudyDescription_0008_1030");
  log::message("Step 3");
  PutAnsiElement(ds, 0x0010, 0x0030, p.PatientBirthDate_0010_0030);
  PutAnsiElement(ds, 0x0010, 0x0040, p.PatientSex_0010_0040);
  if (mwl) {
    PutAnsiElement(ds, 0x0010, 0x1000, p.MWL_OtherPatientIDs_0010_1000);
    // The retired element stays for those who read it; its successor
    // carries the same IDs.
    std::size_t start = 0;
    while (start < p.MWL_OtherPatientIDs_0010_1000.size()) {
      const std::size_t end = std::min(p.MWL_OtherPatientIDs_0010_1000.find('\\', start),
                                       p.MWL_OtherPatientIDs_0010_1000.size());
      const std::string id = p.MWL_OtherPatientIDs_0010_1000.substr(start, end - start);
      if (!id.empty()) {
        if (auto other = ds.AddSeqItem(0x0010, 0x1002)) {
          putInItem(*other, 0x0010, 0x0020, id);
          putInItem(*other, 0x0010, 0x0022, "TEXT");
        }
      }
      start = end + 1;
    }
  }
  PutUtf8Element(ds, 0x0018, 0x1010, kProductName);
  PutUtf8Element(ds, 0x0018, 0x1012, current.date);
  PutUtf8Element(ds, 0x0018, 0x1014, current.time);
  PutUtf8Element(ds, 0x0018, 0x1016, kCaptureDeviceManufacturer);
  PutUtf8Element(ds, 0x0018, 0x1018, kProductName);
  if (site) {
    std::string model = GetRegistryParameter("ManufacturerModelName");
    if (model.empty()) model = kProductName;
    PutAnsiElement(ds, 0x0008, 0x1090, model);
  }
  PutUtf8Element(ds, 0x0018, 0x1019, kSoftwareVersion);
  PutUtf8Element(ds, 0x0018, 0x1020, kSoftwareVersion);
  log::message("Step 4");

  if (newStudy) p.StudyInstanceUID_0020_000D = GenerateUID("");
  if (mwl) {
    if (p.MWL_InstanceUID_0020_000D.empty()) p.MWL_InstanceUID_0020_000D = GenerateUID("");
    PutAnsiElement(ds, 0x0020, 0x000D, p.MWL_InstanceUID_0020_000D);
  } else {
    PutAnsiElement(ds, 0x0020, 0x000D, p.StudyInstanceUID_0020_000D);
  }
  if (p.SeriesInstanceUID_0020_000E.empty()) p.SeriesInstanceUID_0020_000E = GenerateUID("");
  PutAnsiElement(ds, 0x0020, 0x000E, p.SeriesInstanceUID_0020_000E);
  // Every series of a document is numbered; one typed without a number is
  // the first, whichever kind of object it becomes.
  if (p.SeriesNumber_0020_0011.empty()) p.SeriesNumber_0020_0011 = "1";
  putTyped(0x0020, 0x0011, p.SeriesNumber_0020_0011);
  // The printed page carries the patient's name and ID: a tool that trusts
  // this flag when removing identifying data must not pass the image.
  PutUtf8Element(ds, 0x0028, 0x0301, "YES");
  if (!p.MWL_RequestedProcedureID_0040_1001.empty()) {
    PutAnsiElement(ds, 0x0040, 0x1001, p.MWL_RequestedProcedureID_0040_1001);
  }
  if (mwl) putWorklistOrder(ds, p, current);
  log::message("Step 6");
  return agreeCharacterSet(ds, typed, error);
}

bool CreatePDFDataSet(TDcmDataSet& dataSet, const std::string& documentTitle, std::string* error) {
  log::LogMethod method("CreatePDFDataSet");
  PutUtf8Element(dataSet, 0x0008, 0x0060, "OT");
  PutUtf8Element(dataSet, 0x0020, 0x0013, "1");
  PutUtf8Element(dataSet, 0x0008, 0x0016, kEncapsulatedPdfStorage);
  PutUtf8Element(dataSet, 0x0008, 0x0018, GenerateUID(""));
  PutAnsiElement(dataSet, 0x0042, 0x0010, documentTitle);
  PutUtf8Element(dataSet, 0x0042, 0x0012, "application/pdf");
  // Required by the Encapsulated PDF object, unknown here: present and empty.
  PutUtf8Element(dataSet, 0x0008, 0x002A, "");
  PutUtf8Element(dataSet, 0x0040, 0xA043, "");
  // The document series requires a number; a document typed without one is the first.
  if (GetStringElement(dataSet, 0x0020, 0x0011).empty()) PutUtf8Element(dataSet, 0x0020, 0x0011, "1");
  return agreeCharacterSet(dataSet, {{{0x0042, 0x0010}, documentTitle}}, error);
}

std::string PdfDocumentProblem(const std::string& fileName) {
  log::LogMethod method("PdfDocumentProblem");
  std::error_code ec;
  if (fs::is_directory(fileName, ec)) return fileName + " is a folder, not a PDF file";
  if (!fs::exists(fileName, ec)) return "the document " + fileName + " does not exist";
  QPdfDocument document;
  switch (document.load(QString::fromStdString(fileName))) {
    case QPdfDocument::Error::None: break;
    case QPdfDocument::Error::IncorrectPassword:
      return "the document " + fileName + " is protected by a password; it cannot be stored as it is";
    case QPdfDocument::Error::FileNotFound: return "the document " + fileName + " does not exist";
    default: return "the document " + fileName + " cannot be read as a PDF";
  }
  if (document.pageCount() < 1) return "the document " + fileName + " has no pages";
  return {};
}

void AddPdfToDataSet(const std::string& fileName, TDcmDataSet& dataSet) {
  log::LogMethod method("AddPdfToDataSet");
  log::text("PDFFile", fileName);
  if (const std::string problem = PdfDocumentProblem(fileName); !problem.empty()) throw EDocumentError(problem);
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) throw EDocumentError("Cannot open the document " + fileName + ": " + std::strerror(errno));
  const std::streamoff length = in.tellg();
  if (length < 0) throw EDocumentError("Cannot read the document " + fileName);
  const auto size = static_cast<std::size_t>(length);
  log::integer("PDFFIleLenght", static_cast<std::int64_t>(size));
  if (size > 0xFFFFFFFEu) throw EDocumentError("The document " + fileName + " is too large");
  // Read straight into the element: a large document is held once.
  auto element = std::make_unique<toolkit::TDcmElement>(0x0042, 0x0011);
  std::uint8_t* room = element->CreateUint8Array(size);
  if (room == nullptr && size > 0) throw EDocumentError("No memory for the document " + fileName);
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(room), static_cast<std::streamsize>(size))) {
    throw EDocumentError("Cannot read the document " + fileName);
  }
  const std::string_view head(reinterpret_cast<const char*>(room), std::min<std::size_t>(size, 1024));
  if (head.find("%PDF-") == std::string_view::npos) throw EDocumentError("The document " + fileName + " is not a PDF");
  const std::size_t bytes = size;
  dataSet.Insert(std::move(element), true);
  // The element is padded to an even length; this keeps the true one.
  PutUint32Element(dataSet, 0x0042, 0x0015, static_cast<std::uint32_t>(bytes));
}

QSize PagePixelSize(const QSizeF& points, int dotsPerInch) {
  if (!PageSizeProblem(points, 0).empty()) return {};
  const double scale = static_cast<double>(dotsPerInch) / 72.0;
  int width = static_cast<int>(std::nearbyint(points.width() * scale));
  int height = static_cast<int>(std::nearbyint(points.height() * scale));
  if (width < 1 || height < 1) return {};
  const long long pixels = static_cast<long long>(width) * height;
  if (pixels > kMaxPageImagePixels) {
    // A poster-sized page would make an image of gigabytes: smaller, same shape.
    const double down = std::sqrt(static_cast<double>(kMaxPageImagePixels) / static_cast<double>(pixels));
    width = std::max(1, static_cast<int>(std::floor(width * down)));
    height = std::max(1, static_cast<int>(std::floor(height * down)));
    log::message("Page of " + std::to_string(pixels) + " pixels scaled down to " + std::to_string(width) + " x " +
                 std::to_string(height));
  }
  return {width, height};
}

std::string PageSizeProblem(const QSizeF& points, int pageIndex) {
  const int width = static_cast<int>(std::nearbyint(points.width()));
  const int height = static_cast<int>(std::nearbyint(points.height()));
  const std::string page = "Page " + std::to_string(pageIndex + 1) + " is " + std::to_string(width) + " x " +
                           std::to_string(height) + " points; ";
  if (width > kMaxPagePixels || height > kMaxPagePixels) {
    return page + "larger than " + std::to_string(kMaxPagePixels) + " x " + std::to_string(kMaxPagePixels) +
           " points, the largest page a PDF describes";
  }
  if (width < 1 || height < 1) return page + "too small to be an image";
  return {};
}

bool CheckPagesRender(QPdfDocument& document, std::string* error, const std::function<void(int page)>& beforePage,
                      int dotsPerInch) {
  log::LogMethod method("CheckPagesRender");
  for (int page = 0; page < document.pageCount(); ++page) {
    if (beforePage) beforePage(page);
    const QSize size = PagePixelSize(document.pagePointSize(page), dotsPerInch);
    if (size.isEmpty()) {
      setError(error, PageSizeProblem(document.pagePointSize(page), page));
      return false;
    }
    // Whether a page renders does not depend on the size it is drawn at; a
    // small drawing proves it without paying for the full image twice.
    const QSize proof(std::max(1, size.width() / 8), std::max(1, size.height() / 8));
    if (document.render(page, proof).isNull()) {
      setError(error, "Page " + std::to_string(page + 1) + " could not be rendered");
      return false;
    }
  }
  return true;
}

bool CreateSCDataSet(TDcmDataSet& dataSet, int width, int height, int pageIndex, QPdfDocument& document,
                     std::string* error, int dotsPerInch) {
  log::LogMethod method("CreateSCDataSet");
  log::integer("x", height);
  log::integer("y", width);
  if (width < 1 || height < 1 || width > kMaxPagePixels || height > kMaxPagePixels) {
    setError(error, "Page " + std::to_string(pageIndex + 1) + ": no image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    return false;
  }
  if (pageIndex < 0 || pageIndex >= document.pageCount()) {
    setError(error, "Page " + std::to_string(pageIndex + 1) + " is not in the document");
    return false;
  }
  const QImage rendered = document.render(pageIndex, QSize(width, height))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  log::integer("bitmap width", rendered.width());
  log::integer("bitmap height", rendered.height());
  if (rendered.isNull() || rendered.width() != width || rendered.height() != height) {
    setError(error, "Page " + std::to_string(pageIndex + 1) + " could not be rendered");
    return false;
  }

  // Rows top to bottom, no row padding; transparent parts of the page are
  // paper, so they become white. Above 72 dpi a page without colour is one
  // gray sample per pixel, a third of the bytes; any colour makes it red
  // green blue, and at 72 dpi every page is as it has always been.
  const auto paper = [](QRgb px, int channel) {
    return static_cast<std::uint8_t>(channel + 255 - qAlpha(px));
  };
  bool gray = dotsPerInch != kMinResolution;
  for (int y = 0; gray && y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x])) {
        gray = false;
        break;
      }
    }
  }
  const int samples = gray ? 1 : 3;
  // Written straight into the element: a page's pixels are held once.
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(samples);
  auto pixelData = std::make_unique<toolkit::TDcmElement>(0x7FE0, 0x0010);
  std::uint8_t* out = pixelData->CreateUint8Array(bytes);
  if (out == nullptr) {
    setError(error, "Page " + std::to_string(pageIndex + 1) + ": no memory for its image");
    return false;
  }
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
    if (gray) {
      for (int x = 0; x < width; ++x) out[x] = paper(line[x], qRed(line[x]));
    } else {
      for (int x = 0; x < width; ++x) {
        const QRgb px = line[x];
        out[3 * x] = paper(px, qRed(px));
        out[3 * x + 1] = paper(px, qGreen(px));
        out[3 * x + 2] = paper(px, qBlue(px));
      }
    }
    out += static_cast<std::size_t>(width) * static_cast<std::size_t>(samples);
  }

  PutUint16Element(dataSet, 0x0028, 0x0002, static_cast<std::uint16_t>(samples));
  PutUtf8Element(dataSet, 0x0028, 0x0004, gray ? "MONOCHROME2" : "RGB");
  if (!gray) PutUint16Element(dataSet, 0x0028, 0x0006, 0);
  PutUtf8Element(dataSet, 0x0028, 0x0008, "1");
  if (dotsPerInch != kMinResolution) {
    // The page's true size: a viewer can show it as printed. (At 72 dpi the
    // objects stay as they have always been.)
    char spacing[64];
    std::snprintf(spacing, sizeof spacing, "%.6g\\%.6g", 25.4 / dotsPerInch, 25.4 / dotsPerInch);
    PutUtf8Element(dataSet, 0x0018, 0x2010, spacing);
    PutUtf8Element(dataSet, 0x0028, 0x0030, spacing);
  }
  PutUint16Element(dataSet, 0x0028, 0x0010, static_cast<std::uint16_t>(height));
  PutUint16Element(dataSet, 0x0028, 0x0011, static_cast<std::uint16_t>(width));
  PutUint16Element(dataSet, 0x0028, 0x0100, 8);
  PutUint16Element(dataSet, 0x0028, 0x0101, 8);
  PutUint16Element(dataSet, 0x0028, 0x0102, 7);
  PutUint16Element(dataSet, 0x0028, 0x0103, 0);
  PutUtf8Element(dataSet, 0x0020, 0x0013, std::to_string(pageIndex + 1));
  PutUtf8Element(dataSet, 0x0008, 0x0016, kSecondaryCaptureImageStorage);
  PutUtf8Element(dataSet, 0x0008, 0x0018, GenerateUID(""));
  // Required by the image, unknown for a printed page: present and empty.
  PutUtf8Element(dataSet, 0x0020, 0x0020, "");
  PutUtf8Element(dataSet, 0x0020, 0x0060, "");
  dataSet.Insert(std::move(pixelData), true);
  return true;
}

}  // namespace qh::support
