#include "sound/music.h"

#include "control/program.h"

namespace qor {

Music::Music(Program& p) : p_(p) {}

}  // namespace qor
