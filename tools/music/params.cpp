#include "tools/music/params.h"

#include <cstdlib>
#include <sstream>
#include <utility>

namespace qor::music {

namespace {

bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

std::string Show(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

Params::Params(std::map<std::string, std::string> values, std::string file, int line,
               Faults& faults)
    : values_(std::move(values)), file_(std::move(file)), line_(line), faults_(faults) {}

double Params::Number(const std::string& key, double fallback, double lo, double hi) {
  used_.insert(key);
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  double v = 0;
  if (!ParseDouble(it->second, v)) {
    Fail(key + "=" + it->second + " is not a number");
    return fallback;
  }
  if (v < lo || v > hi) {
    Fail(key + "=" + it->second + " is outside " + Show(lo) + ".." + Show(hi));
    return fallback;
  }
  return v;
}

std::string Params::Word(const std::string& key, const std::string& fallback,
                         const std::set<std::string>& allowed) {
  used_.insert(key);
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (!allowed.contains(it->second)) {
    std::string names;
    for (const auto& a : allowed) names += (names.empty() ? "" : ", ") + a;
    Fail(key + "=" + it->second + " is not one of " + names);
    return fallback;
  }
  return it->second;
}

std::vector<double> Params::List(const std::string& key, const std::vector<double>& fallback) {
  used_.insert(key);
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  std::vector<double> out;
  std::stringstream s(it->second);
  std::string item;
  while (std::getline(s, item, ',')) {
    double v = 0;
    if (!ParseDouble(item, v)) {
      Fail(key + "=" + it->second + " is not a list of numbers");
      return fallback;
    }
    out.push_back(v);
  }
  if (out.empty()) Fail(key + "= is empty");
  return out.empty() ? fallback : out;
}

void Params::CheckAllUsed() {
  for (const auto& [key, value] : values_) {
    if (!used_.contains(key)) Fail("unknown setting " + key);
  }
}

}  // namespace qor::music
