// Placeholder until the text output layer lands.
#include "platform/text_layer.h"

#include "platform/machine.h"

namespace qor::platform {

TextLayer::TextLayer(Machine& m) : m_(m) {}
void TextLayer::Window(int, int, int, int) {}
void TextLayer::GotoXY(int, int) {}
int TextLayer::WhereX() { return 1; }
int TextLayer::WhereY() { return 1; }
void TextLayer::TextColor(std::uint8_t) {}
void TextLayer::TextBackground(std::uint8_t) {}
void TextLayer::ClrScr() {}
void TextLayer::ClrEol() {}
void TextLayer::Write(std::string_view) {}
void TextLayer::WriteLn(std::string_view) {}
void TextLayer::WriteChar(std::uint8_t) {}
void TextLayer::WriteNumber(long, int) {}

}  // namespace qor::platform
