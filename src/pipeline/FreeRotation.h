#pragma once

#include <QSize>
#include <QTransform>

class OptionList;

// The free rotation of the distortion step, shared with the settings asset, which maps regions
// of settings stored before region coordinates referred to the unrotated image.
namespace freerotation {

// The rotation option ("rotateangle", group 0, in degrees) of the list, in radians; 0 when the
// list does not hold it, is null or holds a value that is not finite.
double angleRadians(const OptionList *options);
// The rotation by the angle (radians) about the centre of an image of the size, moved so that the
// bounding box of the rotated image starts at (0, 0).
QTransform createTransform(double angle, const QSize &size);

} // namespace freerotation
