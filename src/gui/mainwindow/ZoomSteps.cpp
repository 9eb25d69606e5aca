/*
 * Turns a clamped step index into a factor and percentage: 1 gives 1.414, "141%".
 */
#include "ZoomSteps.h"

#include <algorithm>
#include <cmath>

double ZoomSteps::factor(int index)
{
    return std::pow(2.0, std::clamp(index, kMinIndex, kMaxIndex) / 2.0);
}

QString ZoomSteps::text(int index)
{
    return QString::number(int(std::floor(factor(index) * 100 + 0.5))) + u'%';
}
