// qor-machines: the intro on machines of every speed, for the README's tables.
//
//   qor-machines costs
//       the processor cost table: each kind of work, its instruction sequence with the
//       published clock counts, and the sums per processor class (Markdown)
//   qor-machines rates [--card CARD] [--water] [--ems] [--jobs N] [--program FILE]
//       for every rate of the setup's table: the show on the machine the rate's label
//       names, and per processor class the lowest clock at which it plays through and
//       the lowest at which the watchdog leaves it alone (Markdown)
//   qor-machines run --cpu CLASS:MHZ --rate INDEX [--card CARD] [--water] [--ems]
//       one show, and what became of it
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cpu_costs.h"
#include "setup/setup.h"
#include "tools/machines/show_on_machine.h"

namespace fs = std::filesystem;
using qor::machines::ShowOutcome;
using qor::machines::ShowSetting;
using qor::machines::Verdict;
using qor::platform::CpuClass;

namespace {

struct Args {
  std::string command;
  fs::path program = QOR_DEFAULT_PROGRAM_FILE;
  ShowSetting show;
  bool cpu_given = false;
  int jobs = 6;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr,
               "qor-machines: %s\n"
               "usage: qor-machines costs\n"
               "       qor-machines rates [--card CARD] [--water] [--ems] [--jobs N] "
               "[--program FILE]\n"
               "       qor-machines run --cpu CLASS:MHZ --rate INDEX [--card CARD] [--water] "
               "[--ems]\n",
               why.c_str());
  std::exit(2);
}

Args Parse(int argc, char** argv) {
  Args a;
  if (argc < 2) Usage("no command");
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--card") {
      a.show.card = value();
    } else if (arg == "--water") {
      a.show.speed_mode = 1;
    } else if (arg == "--ems") {
      a.show.ems = true;
    } else if (arg == "--jobs") {
      a.jobs = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--program") {
      a.program = value();
    } else if (arg == "--rate") {
      a.show.rate_index = static_cast<std::uint8_t>(std::atoi(value().c_str()));
    } else if (arg == "--cpu") {
      const auto c = qor::platform::ParseCpuArg(value());
      if (!c) Usage("--cpu takes CLASS:MHZ");
      a.show.cpu = c->cls;
      a.show.mhz = c->mhz > 0 ? c->mhz : qor::platform::UsualMhz(c->cls);
      a.cpu_given = true;
    } else {
      Usage("unknown option " + arg);
    }
  }
  return a;
}

// --- costs -------------------------------------------------------------------------------

void PrintCosts() {
  std::printf("| Work | Instructions (clocks 286 / 386 / 486) | 286 | 386 | 486 |\n");
  std::printf("|---|---|---:|---:|---:|\n");
  for (const qor::platform::CostEntry& e : qor::platform::CostTable()) {
    std::string seq;
    for (const qor::platform::Instruction& i : e.sequence) {
      if (!seq.empty()) seq += "; ";
      seq += "`" + std::string(i.text) + "`";
      if (i.times > 1) seq += " ×" + std::to_string(i.times);
      seq += " " + std::to_string(i.clocks.c286) + "/" + std::to_string(i.clocks.c386) + "/" +
             std::to_string(i.clocks.c486);
    }
    const bool v86 =
        e.work == qor::platform::Work::kV86Reflect || e.work == qor::platform::Work::kV86PortTrap;
    std::printf("| %s | %s | %s | %u | %u |\n", std::string(e.what).c_str(), seq.c_str(),
                v86 ? "-" : std::to_string(e.sum.c286).c_str(), e.sum.c386, e.sum.c486);
  }
}

// --- rates -------------------------------------------------------------------------------

// The machine a rate's label names: "286<12Mhz" a 286 below 12 MHz (taken at 11), "/" at
// the clock, ">" one above; "all" a 386; "SB's best!" names none (the default machine).
ShowSetting NamedMachine(std::string_view label, ShowSetting s) {
  s.cpu = CpuClass::k80386;
  s.mhz = 33;
  if (label.size() < 7 || label.find("Mhz") == std::string_view::npos) return s;
  const std::string_view cls = label.substr(0, 3);
  s.cpu = cls == "286" ? CpuClass::k80286 : cls == "486" ? CpuClass::k80486 : CpuClass::k80386;
  const char op = label[3];
  const int mhz = std::atoi(std::string(label.substr(4, 2)).c_str());
  s.mhz = op == '<' ? mhz - 1 : op == '>' ? mhz + 1 : mhz;
  return s;
}

const char* ClassName(CpuClass c) {
  return c == CpuClass::k80286 ? "286" : c == CpuClass::k80386 ? "386" : "486";
}

// The lowest clock from 1 to 200 MHz for which `holds` is true, taking it to hold from
// there on; 201 when it holds at none.
int LowestClock(const std::function<bool(int)>& holds) {
  if (!holds(200)) return 201;
  int lo = 1, hi = 200;  // holds(hi)
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (holds(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

struct Row {
  ShowSetting named;
  ShowOutcome outcome;
  std::map<CpuClass, std::pair<int, int>> clocks;  // class: in time from, no watchdog from
};

Row MeasureRate(const Args& a, std::uint8_t index) {
  Row row;
  ShowSetting base = a.show;
  base.rate_index = index;
  row.named = NamedMachine(qor::Setup::RateLabels[index], base);
  row.outcome = qor::machines::RunShow(a.program, row.named);
  std::map<std::pair<CpuClass, int>, Verdict> seen;
  auto verdict = [&](CpuClass c, int mhz) {
    auto it = seen.find({c, mhz});
    if (it != seen.end()) return it->second;
    ShowSetting s = base;
    s.cpu = c;
    s.mhz = mhz;
    const Verdict v = qor::machines::RunShow(a.program, s).verdict;
    seen[{c, mhz}] = v;
    return v;
  };
  for (CpuClass c : {CpuClass::k80286, CpuClass::k80386, CpuClass::k80486}) {
    const int in_time = LowestClock([&](int mhz) { return verdict(c, mhz) == Verdict::kInTime; });
    const int no_dog = LowestClock([&](int mhz) {
      const Verdict v = verdict(c, mhz);
      return v == Verdict::kInTime || v == Verdict::kBehind;
    });
    row.clocks[c] = {in_time, no_dog};
  }
  return row;
}

std::string ClockText(int mhz) {
  return mhz > 200 ? "above 200" : std::to_string(mhz);
}

void PrintRates(const Args& a) {
  std::vector<std::future<Row>> rows;
  std::vector<Row> done(18);
  // At most `jobs` rates at once; each measures its own row.
  for (std::uint8_t first = 0; first < 18; first = static_cast<std::uint8_t>(first + a.jobs)) {
    std::vector<std::future<Row>> batch;
    for (int i = first; i < std::min(18, first + a.jobs); ++i)
      batch.push_back(
          std::async(std::launch::async, MeasureRate, std::cref(a), static_cast<std::uint8_t>(i)));
    for (std::size_t k = 0; k < batch.size(); ++k) done[first + k] = batch[k].get();
  }
  std::printf(
      "| Rate | Label | On that machine | Busiest frame | 286: in time from / watchdog below | "
      "386 | 486 |\n");
  std::printf("|---:|---|---|---:|---:|---:|---:|\n");
  for (int i = 0; i < 18; ++i) {
    const Row& r = done[static_cast<std::size_t>(i)];
    const ShowOutcome& o = r.outcome;
    std::string machine = std::string(ClassName(r.named.cpu)) + ":" + std::to_string(r.named.mhz);
    std::string busiest = o.worst_frame >= 0
                              ? std::to_string(static_cast<int>(o.worst * 1000 + 0.5) / 10) + "." +
                                    std::to_string(static_cast<int>(o.worst * 1000 + 0.5) % 10) +
                                    " % (" + o.worst_stage + ")"
                              : "-";
    std::printf("| %d | %s | %s: %s | %s |", 5000 + 1000 * i,
                std::string(qor::Setup::RateLabels[static_cast<std::size_t>(i)]).c_str(),
                machine.c_str(), qor::machines::Describe(o).c_str(), busiest.c_str());
    for (CpuClass c : {CpuClass::k80286, CpuClass::k80386, CpuClass::k80486}) {
      const auto [in_time, no_dog] = r.clocks.at(c);
      std::printf(" %s / %s |", ClockText(in_time).c_str(), ClockText(no_dog).c_str());
    }
    std::printf("\n");
  }
}

void PrintRun(const Args& a) {
  if (!a.cpu_given) Usage("run needs --cpu");
  const ShowOutcome o = qor::machines::RunShow(a.program, a.show);
  std::printf(
      "%s; busiest main-part frame %.1f %% (%s, frame %lld), %lld frames behind; "
      "card idle between blocks %lld times, longest %.2f ms\n",
      qor::machines::Describe(o).c_str(), 100 * o.worst, o.worst_stage.c_str(),
      static_cast<long long>(o.worst_frame), static_cast<long long>(o.behind_frames),
      static_cast<long long>(o.gaps), static_cast<double>(o.longest_gap) * 1e-9);
}

}  // namespace

int main(int argc, char** argv) {
  const Args a = Parse(argc, argv);
  if (a.command == "costs") {
    PrintCosts();
  } else if (a.command == "rates") {
    PrintRates(a);
  } else if (a.command == "run") {
    PrintRun(a);
  } else {
    Usage("unknown command " + a.command);
  }
  return 0;
}
