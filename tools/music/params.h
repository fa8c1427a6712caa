// The key=value settings of one instrument line, read with range checks; every key that is
// misspelt or out of range becomes a fault at that line.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/music/fault.h"

namespace qor::music {

class Params {
 public:
  Params(std::map<std::string, std::string> values, std::string file, int line, Faults& faults);

  double Number(const std::string& key, double fallback, double lo, double hi);
  std::string Word(const std::string& key, const std::string& fallback,
                   const std::set<std::string>& allowed);
  // A comma-separated list of numbers, e.g. "0,3,7".
  std::vector<double> List(const std::string& key, const std::vector<double>& fallback);
  void Fail(const std::string& message) { faults_.Add(file_, line_, 0, message); }
  // Reports the keys that no reader asked for.
  void CheckAllUsed();

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> used_;
  std::string file_;
  int line_;
  Faults& faults_;
};

}  // namespace qor::music
