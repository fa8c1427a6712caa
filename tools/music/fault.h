// Faults found in the music sources, each with the place it was found, so the musician can
// go straight to the line (and channel) that needs fixing.
#pragma once

#include <string>
#include <vector>

namespace qor::music {

struct Fault {
  std::string file;
  int line = 0;     // 1-based; 0 when the fault concerns the whole file
  int channel = 0;  // 1..4 for a pattern cell, 0 otherwise
  std::string message;
};

// "file:line: channel N: message"; the parts that are not known are left out.
std::string Describe(const Fault& fault);

class Faults {
 public:
  void Add(std::string file, int line, int channel, std::string message);
  bool Empty() const { return list_.empty(); }
  const std::vector<Fault>& List() const { return list_; }

 private:
  std::vector<Fault> list_;
};

}  // namespace qor::music
