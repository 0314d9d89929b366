#pragma once
// Turning a document and its patient, study and series values into DICOM
// data sets: one Encapsulated PDF object, or one Secondary Capture image per
// page. Every routine logs its entry and exit under its own name.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QSize>
#include <QSizeF>

#include "query/OrvaneTypes.h"

class QPdfDocument;

namespace qh::toolkit { class TDcmDataSet; }

namespace qh::support {

inline constexpr const char* kEncapsulatedPdfStorage = "1.2.840.10008.5.1.4.1.1.104.1";
inline constexpr const char* kSecondaryCaptureImageStorage = "1.2.840.10008.5.1.4.1.1.7";

// A document that cannot be read or is not a PDF.
class EDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates the data set (transfer syntax id 0, or 22 for RLE Lossless) and
// writes the attributes every object shares. Completes empty dates, times and
// UIDs in `params`, so that the next call with the same record continues the
// same study and series. False, with the reason in `error`, when the typed
// texts cannot be stored in the patient's character set.
bool CreateFillDataSet(int xfer, INFORMATION_MODEL model, std::unique_ptr<toolkit::TDcmDataSet>& dataSet,
                       const std::string& sopClassUid, const std::string& sopInstanceUid,
                       TDataSetParameters& params, std::string* error = nullptr);

// The attributes of an Encapsulated PDF object; the title is typed text.
bool CreatePDFDataSet(toolkit::TDcmDataSet& dataSet, const std::string& documentTitle,
                      std::string* error = nullptr);

// Why the file cannot be stored as a PDF document: a folder, unreadable,
// not a PDF, protected by a password, damaged, or without pages; empty when
// it can. The same check for both kinds of object, so that nothing reaches
// the archive that nobody can open.
std::string PdfDocumentProblem(const std::string& fileName);

// The whole file as the encapsulated document, with its true length.
// Throws EDocumentError when the file cannot be read or is no PDF that opens.
void AddPdfToDataSet(const std::string& fileName, toolkit::TDcmDataSet& dataSet);

// The dots per inch a page image may have; 72 is one pixel per point.
inline constexpr int kMinResolution = 72;
inline constexpr int kMaxResolution = 300;
inline constexpr int kDefaultResolution = 150;

// The page rendered to exactly width x height pixels on white, as the
// Secondary Capture image attributes and 8-bit pixel data. At 72 dpi: RGB,
// as the objects have always been. Above: MONOCHROME2 when the page has no
// colour, RGB otherwise, and the pixel spacing says the page's true size. False, with the reason in
// `error`, when the page cannot be rendered; the data set then has no image
// attributes.
bool CreateSCDataSet(toolkit::TDcmDataSet& dataSet, int width, int height, int pageIndex,
                     QPdfDocument& document, std::string* error = nullptr, int dotsPerInch = kMinResolution);

// True when every page of the document renders at its pixel size; the
// first page that does not, and why, otherwise.
bool CheckPagesRender(QPdfDocument& document, std::string* error = nullptr,
                      const std::function<void(int page)>& beforePage = nullptr, int dotsPerInch = kMinResolution);

// The largest image one page becomes; a larger page is scaled down to fit.
inline constexpr long long kMaxPageImagePixels = 40'000'000;

// The pixel size of a page at `dotsPerInch` (72: one pixel per point),
// halves rounded to even, scaled down to at most kMaxPageImagePixels; an
// empty size for a page too small or too large to render.
QSize PagePixelSize(const QSizeF& points, int dotsPerInch = kMinResolution);
// Why the page (counted from 0) cannot become an image; empty when it can.
std::string PageSizeProblem(const QSizeF& points, int pageIndex);

}  // namespace qh::support
