// Window places and sizes are given in twips, relative to the control's container.
#pragma once

namespace qor {

// Pixels for `twips`: a pixel is 15 twips, rounded to the nearest.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

}  // namespace qor
