#include "player/module_player.h"

#include "control/program.h"

namespace qor {

ModulePlayer::ModulePlayer(Program& p) : p_(p) {}

}  // namespace qor
