// Printer data reads and writes through the spooler, in values per second. The rendering plug-in
// reads about 40 values per document, so a read must stay cheap.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/spool/spool.h"

using namespace win;

namespace {

// There are 40 names, and `name(i)` cycles through them, so consecutive iterations touch different
// values.
constexpr int kValues = 40;

// One temporary root with one printer holding kValues values, made once outside the timed loops.
class Fixture {
 public:
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    // mkdtemp rewrites the trailing "XXXXXX" in place, which is why the template is a mutable
    // string passed through `data()`.
    if (!mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl;
    setenv("LUMORA_ROOT", root_.c_str(), 1);
    DriverInfo driver;
    driver.name = "Bench Driver";
    PrinterInfo info;
    info.printerName = "Bench Printer";
    info.portName = "FILE:";
    info.driverName = driver.name;
    if (!AddPrinterDriver(driver) || !(printer_ = AddPrinter(info))) std::abort();
    // A fixed seed makes every run write the same sizes and bytes. Sizes are 4 + random() % 60, so
    // 4 to 63 bytes, each fitting the 64-byte read buffer.
    std::mt19937 random(20260101);
    for (int i = 0; i < kValues; ++i) {
      names_.push_back("Value" + std::to_string(i));
      std::vector<BYTE> data(4 + random() % 60);
      for (BYTE& b : data) b = static_cast<BYTE>(random());
      // SetPrinterDataEx returns an error code, so any non-zero result aborts setup.
      if (SetPrinterDataEx(printer_, "Config", names_.back(), REG_BINARY, data.data(),
                           static_cast<DWORD>(data.size())))
        std::abort();
    }
  }
  ~Fixture() {
    ClosePrinter(printer_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  HANDLE printer() const { return printer_; }
  // The modulo wraps the ever-growing counter: an `i` of 85 gives "Value5".
  const std::string& name(int i) const { return names_[static_cast<std::size_t>(i % kValues)]; }

 private:
  std::filesystem::path root_;
  HANDLE printer_ = nullptr;
  std::vector<std::string> names_;
};

// A function-local static, built on first use and shared by both benchmarks; its destructor runs
// at exit, closing the printer and removing the root.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_GetPrinterDataEx(benchmark::State& state) {
  Fixture& f = fixture();
  BYTE buffer[64];
  std::int64_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    DWORD type = 0, needed = 0;
    // `needed` is the size the call reports, and the sum of these becomes the bytes figure.
    DWORD e = GetPrinterDataEx(f.printer(), "Config", f.name(i++), &type, buffer, sizeof buffer, &needed);
    benchmark::DoNotOptimize(e);
    bytes += needed;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
// Five repetitions, with only their aggregate statistics reported.
BENCHMARK(BM_GetPrinterDataEx)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetPrinterDataEx(benchmark::State& state) {
  Fixture& f = fixture();
  // The same 16 bytes are written under all 40 names, so once this runs the fixture's random data
  // is gone.
  const std::vector<BYTE> data(16, 0x5A);
  int i = 0;
  for (auto _ : state) {
    DWORD e = SetPrinterDataEx(f.printer(), "Config", f.name(i++), REG_BINARY, data.data(),
                               static_cast<DWORD>(data.size()));
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_SetPrinterDataEx)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
