#include "platform/config.h"

#include <sstream>

namespace qor::platform {

int UsualMhz(CpuClass c) {
  switch (c) {
    case CpuClass::k8086:
      return 5;
    case CpuClass::k80286:
      return 12;
    case CpuClass::k80386:
      return 33;
    case CpuClass::k80486:
      return 66;
  }
  return 33;
}

std::optional<CpuConfig> ParseCpuArg(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  CpuConfig c;
  if (name == "8086")
    c.cls = CpuClass::k8086;
  else if (name == "286")
    c.cls = CpuClass::k80286;
  else if (name == "386")
    c.cls = CpuClass::k80386;
  else if (name == "486")
    c.cls = CpuClass::k80486;
  else
    return std::nullopt;
  if (colon == std::string::npos) return c;
  const std::string mhz = text.substr(colon + 1);
  if (mhz.empty() || mhz.size() > 3 || mhz.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  c.mhz = std::stoi(mhz);
  if (c.mhz < kMinCpuMhz || c.mhz > kMaxCpuMhz) return std::nullopt;
  return c;
}

std::string CpuName(CpuClass c, int mhz) {
  const char* name = c == CpuClass::k8086    ? "8086"
                     : c == CpuClass::k80286 ? "286"
                     : c == CpuClass::k80386 ? "386"
                                             : "486";
  return std::string(name) + " at " + std::to_string(mhz) + " MHz";
}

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
