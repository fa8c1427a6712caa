#include "platform/dma.h"

#include "platform/machine.h"

namespace qor::platform {

Dma::Dma(Machine& m) : m_(m) {}
Dma::~Dma() = default;
std::uint8_t Dma::In(std::uint16_t) { return 0xFF; }
void Dma::Out(std::uint16_t, std::uint8_t) {}

}  // namespace qor::platform
