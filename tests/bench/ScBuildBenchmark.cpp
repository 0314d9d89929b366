// How fast a 100-page A4 document becomes Secondary Capture objects: renders
// each page at one pixel per point and builds its data set. Prints pages per
// second; not part of the test run.

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QPdfDocument>

#include <benchmark/benchmark.h>

#include "common/PdfFixtures.h"
#include "common/TestSupport.h"
#include "support/DataSetBuilding.h"
#include "toolkit/OrvaneDicom.h"

namespace {

// Renders the pages of a generated hundred-page PDF and builds a Secondary Capture data set for
// each one, reporting pages per second. main writes the PDF into a temporary folder and sets
// documentPath before any benchmark runs.
std::string documentPath;

void BM_SecondaryCapturePages(benchmark::State& state) {
  // The document is loaded before the timed loop, so loading is not part of the measured time.
  QPdfDocument document;
  document.load(QString::fromStdString(documentPath));
  qh::TDataSetParameters params;
  params.PatientName_0010_0010 = "DOE^JANE";
  std::int64_t pages = 0;
  for (auto _ : state) {
    for (int page = 0; page < document.pageCount(); ++page) {
      const QSize size = qh::support::PagePixelSize(document.pagePointSize(page));
      std::unique_ptr<qh::toolkit::TDcmDataSet> dataSet;
      qh::support::CreateFillDataSet(0, qh::INFORMATION_MODEL_PATIENT_ROOT, dataSet,
                                     qh::support::kSecondaryCaptureImageStorage, "", params);
      // A page that fails to render ends the run with an error, and the pages-per-second counter
      // is never set.
      if (!qh::support::CreateSCDataSet(*dataSet, size.width(), size.height(), page, document)) {
        state.SkipWithError("page not rendered");
        return;
      }
      benchmark::DoNotOptimize(dataSet.get());
      ++pages;
    }
  }
  // kIsRate divides the page count by the elapsed time. With the single iteration set below, 100
  // pages in 2 s would read as 50.
  state.counters["pages_per_second"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SecondaryCapturePages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // The folder must outlive RunSpecifiedBenchmarks, because the benchmark loads the PDF from it.
  qh::test::TempDir dir;
  documentPath = (dir / "hundred.pdf").string();
  qh::test::writePdf(documentPath, std::vector<qh::test::PdfPage>(100));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
