#include "RotatedCropFit.h"

#include <algorithm>
#include <cmath>

namespace cropfit {

double nearestCrossing(const QPointF &centre, double slope, const std::array<QPointF, 4> &corners)
{
    double nearest = 2147483647.0;
    for (const double m : {slope, -slope}) {
        // The diagonal: centre + t * (1, m).
        for (size_t i = 0; i < corners.size(); ++i) {
            const QPointF p = corners[i];
            const QPointF e = corners[(i + 1) % corners.size()] - p;
            // Solve centre + t * (1, m) = p + u * e for t.
            const double det = m * e.x() - e.y();
            if (det == 0.0)
                continue;
            const QPointF d = p - centre;
            const double t = (d.y() * e.x() - d.x() * e.y()) / det;
            nearest = std::min(nearest, std::hypot(t, t * m));
        }
    }
    return nearest;
}

} // namespace cropfit
