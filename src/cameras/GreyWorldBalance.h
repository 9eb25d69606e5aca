#pragma once

#include <array>

class LibRawFile;

// The grey-world balance dcraw gives a shot whose camera recorded none (its automatic balance,
// `-a`): per colour the mean of the visible area's codes above black, in blocks of 8 x 8 of
// which those holding a code near the white level are left out, since clipped channels are no
// measure of the light; the multipliers make the means equal, red and blue relative to green.
// False when no block counts.
bool greyWorldBalance(const LibRawFile &file, std::array<float, 3> &multipliers);
