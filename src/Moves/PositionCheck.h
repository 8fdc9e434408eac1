// Whether a position can be played under the engine's move rules: the move
// generators and the evasion code assume one king per side, kings apart, the
// side that just moved not left in check, and no pawn on a back rank.
#pragma once

#include <string>

#include "Struct/Struct.h"

namespace zandrel {

// "" when the completed position p can be played, else a short reason
// ("White has 2 kings", "the kings stand on adjacent squares", "the side
// not to move is in check", "a pawn stands on the first or last rank").
std::string playabilityError(const MyPos& pos);

}  // namespace zandrel
