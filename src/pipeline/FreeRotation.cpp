/*
 * Reads the rotation angle from the options and builds the matrix that turns an image about its
 * centre into a box at the origin.
 */
#include "FreeRotation.h"

#include "OptionIds.h"
#include "OptionList.h"

#include <cmath>

namespace freerotation {

double angleRadians(const OptionList *options)
{
    if (!options || !options->contains(optionid::rotateangle, 0))
        return 0;
    bool found = false;
    const double degrees = options->getDouble(optionid::rotateangle, 0, found);
    if (!std::isfinite(degrees))
        return 0;
    return degrees * M_PI / 180.0;
}

QTransform createTransform(double angle, const QSize &size)
{
    const double width = size.width();
    const double height = size.height();
    const double c = std::abs(std::cos(angle));
    // At 90 degrees a 400 by 300 image gets a 300 by 400 box.
    const double s = std::abs(std::sin(angle));
    // The rotated image's bounding box, centred on the origin before the move.
    const double boxWidth = width * c + height * s;
    const double boxHeight = width * s + height * c;
    QTransform transform;
    // QTransform applies the last call first: centre to origin, turn, move into the box.
    transform.translate(boxWidth / 2, boxHeight / 2);
    transform.rotateRadians(angle);
    transform.translate(-width / 2, -height / 2);
    return transform;
}

} // namespace freerotation
