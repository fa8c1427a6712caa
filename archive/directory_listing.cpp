// The "/DIR" switch and the directory listing on the text screen.
#include <string>

#include "archive/archive.h"
#include "archive/listing.h"
#include "control/program.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "platform/up_case.h"

namespace qor {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kWhite = 15;

}  // namespace

void Archive::PrintDirectory() {
  platform::Dos& dos = p_.m.dos();
  bool wanted = false;
  for (int i = 1; i <= dos.ParamCount(); ++i) {
    if (platform::UpCase(dos.ParamStr(i)) == "/DIR") wanted = true;
  }
  if (!wanted) return;

  platform::TextLayer& text = p_.m.text();
  text.TextColor(kBlack);
  text.TextBackground(kBlack);
  text.ClrScr();
  const std::span<const ArchiveEntry> entries(ArchiveDirectory.Slots.data(),
                                              ArchiveDirectory.Count);
  for (const listing::Line& line : listing::DirectoryListing(entries)) {
    switch (line.style) {
      case listing::Style::kTitle:
        text.TextColor(kWhite);
        text.TextBackground(kBlue);
        break;
      case listing::Style::kCredit:
      case listing::Style::kBody:
        text.TextColor(kLightGrey);
        text.TextBackground(kBlack);
        break;
      case listing::Style::kHeading:
        text.TextColor(kWhite);
        text.TextBackground(kBlack);
        break;
    }
    text.WriteLn(line.text);
  }
  dos.Exit(0);
}

}  // namespace qor
