#include "tools/music/instruments.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace qor::music {

void InstrumentSet::Add(Instrument instrument) {
  const auto at =
      std::lower_bound(list_.begin(), list_.end(), instrument.number,
                       [](const Instrument& a, int number) { return a.number < number; });
  list_.insert(at, std::move(instrument));
}

const Instrument* InstrumentSet::Find(int number) const {
  for (const Instrument& i : list_) {
    if (i.number == number) return &i;
  }
  return nullptr;
}

InstrumentSet ReadInstruments(std::string_view text, const std::string& file, Faults& faults) {
  InstrumentSet set;
  std::istringstream in{std::string(text)};
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string content = raw.substr(0, raw.find('#'));
    std::istringstream words(content);
    std::string number_text, name, kind;
    if (!(words >> number_text)) continue;
    if (!(words >> name >> kind)) {
      faults.Add(file, line, 0, "expected: NUMBER NAME KIND key=value...");
      continue;
    }
    int number = 0;
    std::size_t used = 0;
    try {
      number = std::stoi(number_text, &used, 16);
    } catch (...) {
      used = 0;
    }
    if (used != number_text.size() || number < 1 || number > MaxInstruments) {
      faults.Add(file, line, 0, "instrument number " + number_text + " is not 01..1F");
      continue;
    }
    if (set.Find(number) != nullptr) {
      faults.Add(file, line, 0, "instrument " + number_text + " is defined twice");
      continue;
    }
    if (name.size() > 22) {
      faults.Add(file, line, 0, "name " + name + " is longer than 22 characters");
      continue;
    }
    std::map<std::string, std::string> values;
    std::string item;
    bool ok = true;
    while (words >> item) {
      const auto eq = item.find('=');
      if (eq == std::string::npos || eq == 0) {
        faults.Add(file, line, 0, "expected key=value, found " + item);
        ok = false;
        break;
      }
      values[item.substr(0, eq)] = item.substr(eq + 1);
    }
    if (!ok) continue;
    Params params(std::move(values), file, line, faults);
    Instrument instrument;
    instrument.number = number;
    instrument.name = name;
    instrument.line = line;
    instrument.volume = static_cast<int>(params.Number("volume", 64, 0, 64));
    instrument.sample = Synthesise(kind, params);
    set.Add(std::move(instrument));
  }
  return set;
}

}  // namespace qor::music
