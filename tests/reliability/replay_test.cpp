// Every saved fuzz case, replayed through the normal build: each named case of a target's
// table must keep its documented outcome and every invariant of the target's run (no
// write outside a buffer, no DOS block kept, vectors and files as the user left them);
// every other file of the corpus must keep the invariants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/archive/archive_case.h"
#include "fuzz/frames/frames_case.h"
#include "fuzz/module/module_case.h"
#include "fuzz/scroller/scroller_case.h"
#include "fuzz/setup/setup_case.h"
#include "testkit/fixtures.h"

namespace qor::reliability {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path FuzzDir() {
  const char* src = std::getenv("QOR_SOURCE_DIR");
  return fs::path(src ? src : ".") / "fuzz";
}

struct Outcome {
  std::string summary;  // in the notation of the tables' second column
  std::string fault;
};

using Runner = std::function<Outcome(const Bytes&)>;

Outcome Archive(const Bytes& b) {
  auto o = fuzz::RunArchiveCase(b.data(), b.size());
  return {
      o.exited ? "exit=" + std::to_string(o.exit_code) : "failed=" + std::to_string(o.failed_loads),
      o.fault};
}
Outcome Module(const Bytes& b) {
  auto o = fuzz::RunModuleCase(b.data(), b.size());
  return {o.load_result < 0 ? "exit=" + std::to_string(o.exit_code)
                            : "load=" + std::to_string(o.load_result),
          o.fault};
}
Outcome Frames(const Bytes& b) {
  auto o = fuzz::RunFramesCase(b.data(), b.size());
  return {"ok", o.fault};
}
Outcome Scroller(const Bytes& b) {
  auto o = fuzz::RunScrollerCase(b.data(), b.size());
  return {"ok", o.fault};
}
Outcome Setup(const Bytes& b) {
  auto o = fuzz::RunSetupCase(b.data(), b.size());
  switch (o.kind) {
    case fuzz::SetupOutcome::kReturned:
      return {o.cancelled ? "cancelled" : "returned", o.fault};
    case fuzz::SetupOutcome::kExit:
      return {"exit=" + std::to_string(o.exit_code), o.fault};
    case fuzz::SetupOutcome::kStopped:
      return {"stopped", o.fault};
  }
  return {};
}

struct Target {
  const char* name;
  Runner run;
};

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, NamedCasesKeepTheirOutcomeAndTheRestKeepsTheInvariants) {
  const Target& t = GetParam();
  const fs::path dir = FuzzDir() / t.name;
  std::ifstream table(dir / "cases.txt");
  ASSERT_TRUE(table) << dir / "cases.txt";
  std::set<std::string> named;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string file, expect;
    std::getline(row, file, '\t');
    std::getline(row, expect, '\t');
    named.insert(file);
    SCOPED_TRACE(file);
    const Bytes input = testkit::ReadFileBytes(dir / "corpus" / file);
    ASSERT_TRUE(fs::exists(dir / "corpus" / file));
    const Outcome o = t.run(input);
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.summary, expect);
  }
  EXPECT_FALSE(named.empty());
  for (const auto& e : fs::directory_iterator(dir / "corpus")) {
    if (named.count(e.path().filename().string())) continue;
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(t.run(testkit::ReadFileBytes(e.path())).fault, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay,
                         ::testing::Values(Target{"archive", Archive}, Target{"module", Module},
                                           Target{"frames", Frames}, Target{"scroller", Scroller},
                                           Target{"setup", Setup}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qor::reliability
