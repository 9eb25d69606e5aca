#include "GreyWorldBalance.h"

#include "CameraReader.h"
#include "LibRawFile.h"

#include <algorithm>
#include <cstddef>

bool greyWorldBalance(const LibRawFile &file, std::array<float, 3> &multipliers)
{
    const LibRawFile::Facts &facts = file.facts();
    const uint16_t *raw = file.raw();
    const int pitch = file.rawPitch();
    if (!raw || pitch < facts.rawWidth)
        return false;
    double sums[4] = {0, 0, 0, 0};
    double counts[4] = {0, 0, 0, 0};
    const int clipped = facts.white - 25;
    const int right = facts.left + facts.width, bottom = facts.top + facts.height;
    for (int row = facts.top; row < bottom; row += 8)
        for (int column = facts.left; column < right; column += 8) {
            double blockSums[4] = {0, 0, 0, 0};
            double blockCounts[4] = {0, 0, 0, 0};
            bool keep = true;
            for (int y = row; keep && y < std::min(row + 8, bottom); ++y)
                for (int x = column; x < std::min(column + 8, right); ++x) {
                    const int value = raw[std::ptrdiff_t(y) * pitch + x];
                    if (value > clipped) {
                        keep = false;
                        break;
                    }
                    const int channel = CameraReader::cfaChannel(x, y, facts.grx, facts.gry);
                    blockSums[channel] += std::max(0, value - int(facts.black[std::size_t(channel)]));
                    blockCounts[channel] += 1;
                }
            if (!keep)
                continue;
            for (int c = 0; c < 4; ++c) {
                sums[c] += blockSums[c];
                counts[c] += blockCounts[c];
            }
        }
    const double green = (sums[1] + sums[2]) / std::max(counts[1] + counts[2], 1.0);
    const double red = sums[0] / std::max(counts[0], 1.0), blue = sums[3] / std::max(counts[3], 1.0);
    if (!(red > 0 && green > 0 && blue > 0))
        return false;
    multipliers = {float(green / red), 1.0f, float(green / blue)};
    return true;
}
