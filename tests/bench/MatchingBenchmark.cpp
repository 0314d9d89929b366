// Benchmark (not a test): reading the text of a 200-page print file and
// running the default matching rules over it, the ID on page 150, as the
// window does beside itself when it opens. Goal: under 0.3 s.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "common/TestSupport.h"
#include "common/TextPdf.h"
#include "query/DocumentMatching.h"

namespace {

void ExtractAndMatch200Pages(benchmark::State& state) {
  qh::test::TempDir dir;
  std::vector<qh::test::TextPage> pages(
      200, qh::test::TextPage {"Continuation of the discharge summary, with the usual amount of text on a page.\n"
                               "Findings, medication, follow-up appointments and the signature of the physician."});
  pages[149].text = "Discharge summary\nPatient ID: 555-1212";
  const std::string pdf = (dir / "long.pdf").string();
  qh::test::writeTextPdf(pdf, pages);
  const auto rules = qh::matching::defaultRules();
  for (auto _ : state) {
    const auto found = qh::matching::match(qh::matching::documentText(QString::fromStdString(pdf)), rules);
    if (found.found.size() != 1 || found.found[0].page != 150) state.SkipWithError("the ID was not found on page 150");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(ExtractAndMatch200Pages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
