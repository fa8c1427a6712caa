// Prints a table of compressed sizes (qorpack's stream with its 8 header bytes, gzip -9,
// xz -9) for every resource of the manifest's folder, then times encoding and decoding.
//   bench_packer [benchmark flags]      resources from QOR_RESOURCE_DIR or the build's
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/qorpack/encoder.h"
#include "tools/qorpack/manifest.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Resource {
  std::string name;
  fs::path path;
  Bytes data;
};

// Size of the file after `tool -9 -c`, or -1 when the tool is missing.
long ExternalSize(const char* tool, const fs::path& file) {
  const std::string cmd = std::string(tool) + " -9 -c '" + file.string() + "' 2>/dev/null | wc -c";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long n = -1;
  if (std::fscanf(p, "%ld", &n) != 1) n = -1;
  return pclose(p) == 0 && n > 0 ? n : -1;
}

std::vector<Resource> LoadResources() {
  const char* env = std::getenv("QOR_RESOURCE_DIR");
  const fs::path dir = env ? fs::path(env) : fs::path(QOR_DEFAULT_RESOURCE_DIR);
  std::vector<Resource> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".bin") continue;
    out.push_back({e.path().stem().string(), e.path(), qor::pack::ReadFileBytes(e.path())});
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  if (out.empty()) std::cerr << "no resources (*.bin) in " << dir << "; build qor_resources\n";
  return out;
}

void PrintTable(const std::vector<Resource>& rs) {
  std::printf("| Resource | Bytes | qorpack | gzip -9 | xz -9 |\n|---|---:|---:|---:|---:|\n");
  long t[4] = {0, 0, 0, 0};
  for (const Resource& r : rs) {
    const long q = static_cast<long>(qor::pack::CompressEntry(r.data).size());
    const long g = ExternalSize("gzip", r.path), x = ExternalSize("xz", r.path);
    std::printf("| %s | %zu | %ld | %ld | %ld |\n", r.name.c_str(), r.data.size(), q, g, x);
    t[0] += static_cast<long>(r.data.size());
    t[1] += q;
    t[2] += g;
    t[3] += x;
  }
  std::printf("| all | %ld | %ld | %ld | %ld |\n\n", t[0], t[1], t[2], t[3]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<Resource> resources = LoadResources();
  PrintTable(resources);
  for (const Resource& r : resources) {
    benchmark::RegisterBenchmark(("Encode/" + r.name).c_str(), [&r](benchmark::State& s) {
      for (auto _ : s) benchmark::DoNotOptimize(qor::pack::EncodeStream(r.data));
      s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * r.data.size()));
    })->Unit(benchmark::kMillisecond);
    const Bytes stream = qor::pack::EncodeStream(r.data);
    benchmark::RegisterBenchmark(("Decode/" + r.name).c_str(), [&r, stream](benchmark::State& s) {
      for (auto _ : s) benchmark::DoNotOptimize(qor::pack::DecodeStream(stream));
      s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * r.data.size()));
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
