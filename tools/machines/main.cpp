// qor-machines: the intro on machines of every speed, for the README's tables.
//
//   qor-machines costs
//       the processor cost table: each kind of work, its instruction sequence with the
//       published clock counts, and the sums per processor class (Markdown)
//   qor-machines rates [--card CARD] [--ems] [--jobs N] [--program FILE]
//       for every rate of the setup's table, in Normal and in Water mode: the show on
//       the machine the rate's label names, and per processor class the lowest clock at
//       which it plays through and the clock at which the watchdog ends it (Markdown)
//   qor-machines run --cpu CLASS:MHZ --rate INDEX [--card CARD] [--water] [--ems]
//       one show, and what became of it
#include <algorithm>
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
               "       qor-machines rates [--card CARD] [--ems] [--jobs N] "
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
  using qor::platform::Clocks;
  // The forms first, each with its published counts once; then the sequences.
  std::vector<std::pair<std::string, Clocks>> forms;
  for (const qor::platform::CostEntry& e : qor::platform::CostTable()) {
    for (const qor::platform::Instruction& i : e.sequence) {
      const auto n = static_cast<std::uint32_t>(i.times);
      const Clocks one{i.clocks.c286 / n, i.clocks.c386 / n, i.clocks.c486 / n};
      // The monitor's instructions carry no 286 count: take each form at its fullest.
      auto f = std::find_if(forms.begin(), forms.end(),
                            [&](const auto& known) { return known.first == i.form; });
      if (f == forms.end()) {
        forms.emplace_back(std::string(i.form), one);
      } else {
        f->second = {std::max(f->second.c286, one.c286), std::max(f->second.c386, one.c386),
                     std::max(f->second.c486, one.c486)};
      }
    }
  }
  auto count = [](std::uint32_t c) { return c == 0 ? std::string("-") : std::to_string(c); };
  std::printf("| Form | 286 | 386 | 486 |\n|---|---:|---:|---:|\n");
  for (const auto& [name, c] : forms)
    std::printf("| `%s` | %s | %s | %s |\n", name.c_str(), count(c.c286).c_str(),
                count(c.c386).c_str(), count(c.c486).c_str());
  std::printf("\n| Work | 286 | 386 | 486 | Instructions, each with its 286/386/486 clocks |\n");
  std::printf("|---|---:|---:|---:|---|\n");
  for (const qor::platform::CostEntry& e : qor::platform::CostTable()) {
    std::string seq;
    for (const qor::platform::Instruction& i : e.sequence) {
      if (!seq.empty()) seq += "; ";
      seq += '`';
      seq += i.text;
      seq += '`';
      if (i.times > 1) seq += " ×" + std::to_string(i.times);
      seq += ' ';
      seq += count(i.clocks.c286) + "/" + count(i.clocks.c386) + "/" + count(i.clocks.c486);
    }
    std::printf("| %s | %s | %s | %s | %s |\n", std::string(e.what).c_str(),
                count(e.sum.c286).c_str(), count(e.sum.c386).c_str(), count(e.sum.c486).c_str(),
                seq.c_str());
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

// One speed mode of one rate: the named machine's run, and per class the lowest clock
// at which the show plays through and the lowest at which the watchdog lets it end.
struct Mode {
  ShowOutcome named;
  std::map<CpuClass, int> in_time;
  std::map<CpuClass, int> no_watchdog;
};

Mode MeasureMode(const Args& a, ShowSetting base, const ShowSetting& named) {
  Mode mode;
  mode.named = qor::machines::RunShow(a.program, named);
  std::map<std::pair<CpuClass, int>, Verdict> seen;
  auto verdict = [&](CpuClass c, int mhz) {
    auto it = seen.find({c, mhz});
    if (it != seen.end()) return it->second;
    base.cpu = c;
    base.mhz = mhz;
    const Verdict v = qor::machines::RunShow(a.program, base).verdict;
    seen[{c, mhz}] = v;
    return v;
  };
  for (CpuClass c : {CpuClass::k80286, CpuClass::k80386, CpuClass::k80486}) {
    mode.in_time[c] = LowestClock([&](int mhz) { return verdict(c, mhz) == Verdict::kInTime; });
    mode.no_watchdog[c] = LowestClock([&](int mhz) {
      const Verdict v = verdict(c, mhz);
      return v == Verdict::kInTime || v == Verdict::kBehind;
    });
  }
  return mode;
}

struct Row {
  ShowSetting named;
  Mode normal;
  Mode water;
};

Row MeasureRate(const Args& a, std::uint8_t index) {
  Row row;
  ShowSetting base = a.show;
  base.rate_index = index;
  row.named = NamedMachine(qor::Setup::RateLabels[index], base);
  for (const std::uint8_t speed : {std::uint8_t{0}, std::uint8_t{1}}) {
    base.speed_mode = row.named.speed_mode = speed;
    (speed == 0 ? row.normal : row.water) = MeasureMode(a, base, row.named);
  }
  row.named.speed_mode = 0;
  return row;
}

std::string ClockText(int mhz) {
  return mhz > 200 ? "above 200" : std::to_string(mhz);
}

std::string Clocks3(const std::map<CpuClass, int>& m, bool watchdog) {
  std::string out;
  for (CpuClass c : {CpuClass::k80286, CpuClass::k80386, CpuClass::k80486}) {
    if (!out.empty()) out += " / ";
    // The watchdog ends the show at every clock below the lowest it lets through.
    const int mhz = watchdog ? m.at(c) - 1 : m.at(c);
    out += watchdog && mhz < 1 ? std::string("never") : ClockText(mhz);
  }
  return out;
}

// "41.2 %", or what became of the named machine when it did not play through.
std::string Busiest(const ShowOutcome& o) {
  if (o.verdict != Verdict::kInTime) return qor::machines::Describe(o);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100 * o.worst);
  return text;
}

std::string Margin(const ShowSetting& named, const Mode& mode) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ×",
                static_cast<double>(named.mhz) / mode.in_time.at(named.cpu));
  return text;
}

void PrintRates(const Args& a) {
  std::vector<Row> done(18);
  // At most `jobs` rates at once; each measures its own row.
  for (int first = 0; first < 18; first += a.jobs) {
    std::vector<std::future<Row>> batch;
    for (int i = first; i < std::min(18, first + a.jobs); ++i)
      batch.push_back(
          std::async(std::launch::async, MeasureRate, std::cref(a), static_cast<std::uint8_t>(i)));
    for (std::size_t k = 0; k < batch.size(); ++k)
      done[static_cast<std::size_t>(first) + k] = batch[k].get();
  }
  std::printf(
      "| Rate (Hz) | Label | Machine it names | Normal: busiest frame | Water: busiest frame | "
      "In time from, MHz 286 / 386 / 486: Normal | Water | Watchdog ends it at and below, MHz "
      "286 / 386 / 486 | Named clock over what it needs, Normal / Water |\n");
  std::printf("|---:|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t i = 0; i < done.size(); ++i) {
    const Row& r = done[i];
    std::string label(qor::Setup::RateLabels[i]);
    label.erase(label.find_last_not_of(' ') + 1);
    std::printf("| %zu | \"%s\" | %s at %d MHz | %s | %s | %s | %s | %s | %s / %s |\n",
                5000 + 1000 * i, label.c_str(), ClassName(r.named.cpu), r.named.mhz,
                Busiest(r.normal.named).c_str(), Busiest(r.water.named).c_str(),
                Clocks3(r.normal.in_time, false).c_str(), Clocks3(r.water.in_time, false).c_str(),
                Clocks3(r.normal.no_watchdog, true).c_str(), Margin(r.named, r.normal).c_str(),
                Margin(r.named, r.water).c_str());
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
