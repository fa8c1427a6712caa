#include "platform/config.h"

#include <sstream>

namespace qor::platform {

std::optional<BlasterConfig> ParseBlasterArg(const std::string& text) {
  BlasterConfig c;
  if (text == "none") {
    c.model = BlasterModel::kNone;
    return c;
  }
  std::istringstream in(text);
  std::string model, port, irq;
  if (!std::getline(in, model, ':') || !std::getline(in, port, ':') || !std::getline(in, irq))
    return std::nullopt;
  if (model == "sb2")
    c.model = BlasterModel::kSb2;
  else if (model == "pro")
    c.model = BlasterModel::kPro;
  else if (model == "sb16")
    c.model = BlasterModel::kSb16;
  else
    return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long p = std::stoul(port, &used, 16);
    if (used != port.size() || p < 0x200 || p > 0x2F0) return std::nullopt;
    int line = std::stoi(irq, &used, 10);
    if (used != irq.size() || line < 0 || line > 15) return std::nullopt;
    c.port = static_cast<std::uint16_t>(p);
    c.irq = line;
  } catch (...) {
    return std::nullopt;
  }
  return c;
}

}  // namespace qor::platform
