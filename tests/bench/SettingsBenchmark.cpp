// How long a large settings file takes: 200,000 keys in one section (about
// 3.4 MB) and a list of 100,000 items, loaded, read and written through the
// store and a form store. Reading and writing must grow linearly with the
// file; not part of the test run.
//
//   build-*/tests/qh_bench_settings

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/TestSupport.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"

namespace {

using qh::settings::FormStore;
using qh::settings::ListItemKeys;
using qh::settings::SettingsStore;

constexpr int kKeys = 200000;
constexpr int kItems = 100000;

std::string keyFile(int keys) {
  std::string text = "[DicomOptions]\r\n";
  for (int i = 0; i < keys; ++i) text += "Cell_" + std::to_string(i / 5) + "_" + std::to_string(i % 5) + "=host\r\n";
  return text;
}

std::vector<std::string> items(int n) {
  std::vector<std::string> list;
  list.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) list.push_back("Study description " + std::to_string(i));
  return list;
}

void BM_LoadKeys(benchmark::State& state) {
  qh::test::TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  const std::string text = keyFile(static_cast<int>(state.range(0)));
  qh::test::writeFile(file, text);
  for (auto _ : state) {
    SettingsStore store(file);
    benchmark::DoNotOptimize(store.read("DicomOptions", "Cell_0_0"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadKeys)->Arg(kKeys / 2)->Arg(kKeys)->Unit(benchmark::kMillisecond);

// Every key written once in a batch into a new file: one rewrite at the end.
void BM_WriteKeysInBatch(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  for (auto _ : state) {
    qh::test::TempDir dir;
    SettingsStore store(dir / "Quillharbor.ini");
    SettingsStore::Batch batch(store);
    for (int i = 0; i < keys; ++i) store.write("DicomOptions", "Key" + std::to_string(i), "value");
  }
}
BENCHMARK(BM_WriteKeysInBatch)->Arg(kKeys / 2)->Arg(kKeys)->Unit(benchmark::kMillisecond);

// One value changed outside a batch: the file is re-read under the lock and
// rewritten whole.
void BM_WriteOneKeyInLargeFile(benchmark::State& state) {
  qh::test::TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  qh::test::writeFile(file, keyFile(kKeys));
  SettingsStore store(file);
  int n = 0;
  for (auto _ : state) store.writeString("DicomOptions", "Cell_" + std::to_string(kKeys / 10) + "_4", std::to_string(n++));
}
BENCHMARK(BM_WriteOneKeyInLargeFile)->Unit(benchmark::kMillisecond);

void BM_WriteList(benchmark::State& state) {
  const auto list = items(static_cast<int>(state.range(0)));
  qh::test::TempDir dir;
  SettingsStore store(dir / "Quillharbor.ini");
  for (auto _ : state) store.writeStringList("DicomOptions", "LBDefaultStudyDescription_Items", list, ListItemKeys::Bracketed);
}
BENCHMARK(BM_WriteList)->Arg(kItems / 2)->Arg(kItems)->Unit(benchmark::kMillisecond);

// A new store on the file, then the list read back.
void BM_LoadAndReadList(benchmark::State& state) {
  qh::test::TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  {
    SettingsStore store(file);
    store.writeStringList("SavedQueries", "ComboBox1_Items", items(static_cast<int>(state.range(0))), ListItemKeys::Plain);
  }
  for (auto _ : state) {
    SettingsStore store(file);
    const auto list = store.readStringList("SavedQueries", "ComboBox1_Items", ListItemKeys::Plain);
    if (!list || list->size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("list not read back");
  }
}
BENCHMARK(BM_LoadAndReadList)->Arg(kItems / 2)->Arg(kItems)->Unit(benchmark::kMillisecond);

// The form store's way: a save and a restore of a form with one long list.
void BM_FormStoreListRoundTrip(benchmark::State& state) {
  qh::test::TempDir dir;
  SettingsStore store(dir / "Quillharbor.ini");
  FormStore formStore(store, "DicomOptions", ListItemKeys::Bracketed);
  std::vector<std::string> list = items(static_cast<int>(state.range(0)));
  formStore.addStringList("LBDefaultStudyDescription.Items", [&] { return list; },
                          [&](const std::vector<std::string>& v) { list = v; });
  for (auto _ : state) {
    formStore.SaveFormPlacement();
    formStore.RestoreFormPlacement();
  }
}
BENCHMARK(BM_FormStoreListRoundTrip)->Arg(kItems / 2)->Arg(kItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
