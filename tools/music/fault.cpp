#include "tools/music/fault.h"

#include <utility>

namespace qor::music {

std::string Describe(const Fault& fault) {
  std::string text = fault.file;
  if (fault.line > 0) text += ":" + std::to_string(fault.line);
  text += ": ";
  if (fault.channel > 0) text += "channel " + std::to_string(fault.channel) + ": ";
  return text + fault.message;
}

void Faults::Add(std::string file, int line, int channel, std::string message) {
  list_.push_back(Fault{std::move(file), line, channel, std::move(message)});
}

}  // namespace qor::music
