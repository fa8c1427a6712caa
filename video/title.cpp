#include "video/title.h"

#include "control/program.h"

namespace qor {

TitleScreen::TitleScreen(Program& p) : p_(p) {}

}  // namespace qor
