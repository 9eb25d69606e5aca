#pragma once

#include <QPointF>

#include <array>

// How far a crop of a given ratio may reach from a point inside a turned picture: the crop
// rules of the rotation (VersionAsset::doDependencies) and the crop tool's fit ask it.
namespace cropfit {

// The distance from the point to the nearest crossing of its two diagonals of slope ±slope with
// the lines through the polygon's edges (corners in order). An edge parallel to a diagonal has
// no crossing; a vertical edge is held exactly. With no crossing at all the answer is
// 2147483647.
double nearestCrossing(const QPointF &centre, double slope, const std::array<QPointF, 4> &corners);

} // namespace cropfit
