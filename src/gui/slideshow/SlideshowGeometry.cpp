/*
 * Computes a slide's rectangles step by step, each from the one before. padRect trims the view,
 * frameRect fits the image's proportions and the frame sides into that, imageViewRect takes the
 * frame sides off again, and zoom gives the scale for what is left. fitted does the narrowing and
 * centring for both the frame and the image area. Nothing is stored between calls, so a caller
 * passes the same frame sides and image size to each step to get matching results.
 */
#include "SlideshowGeometry.h"

#include "CSlideshowSettings.h"

#include <algorithm>
#include <cmath>

namespace slideshowgeometry {

namespace {

int rounded(double value)
{
    return int(std::round(value));
}

double aspectOf(QSize size)
{
    return double(size.width()) / double(size.height());
}

// Narrows the rectangle to the aspect when it is wider than that, else lowers it, keeping it
// centred; inner is the part of each side (frame) that does not scale with the image.
QRect fitted(QRect rect, double aspect, int innerWidth, int innerHeight)
{
    // With no frame, a 1000 x 600 rectangle and an aspect of 1.5 give 1.67, which is too wide: the
    // target is 900 and the left edge moves in by 50. moveLeft keeps the size, so the width is set
    // after it. Frame sides larger than the rectangle make the differences negative, and std::min
    // then stops the result from growing past the original side.
    const double width = rect.width();
    const double height = rect.height();
    if ((width - 2.0 * innerWidth) / (height - 2.0 * innerHeight) > aspect) {
        const double target = std::min((height - 2.0 * innerHeight) * aspect + 2.0 * innerWidth, width);
        rect.moveLeft(rect.left() + rounded((width - target) * 0.5));
        rect.setWidth(rounded(target));
    } else {
        const double target = std::min((width - 2.0 * innerWidth) / aspect + 2.0 * innerHeight, height);
        rect.moveTop(rect.top() + rounded((height - target) * 0.5));
        rect.setHeight(rounded(target));
    }
    return rect;
}

} // namespace

QRect padRect(QSize view, int leftPad, int topPad, int rightPad, int bottomPad)
{
    return QRect(QPoint(0, 0), view).adjusted(leftPad, topPad, -rightPad, -bottomPad);
}

QRect frameRect(QRect pad, int frameWidth, int frameHeight, QSize image)
{
    if (image.isEmpty())
        return QRect();
    return fitted(pad, aspectOf(image), frameWidth, frameHeight);
}

QRect imageViewRect(QRect frame, int frameWidth, int frameHeight, bool frameVisible, QSize image)
{
    if (image.isEmpty())
        return QRect();
    if (!frameVisible)
        return frame;
    const QRect inner = frame.adjusted(frameWidth, frameHeight, -frameWidth, -frameHeight);
    const double aspect = aspectOf(image);
    if (double(inner.width()) / double(inner.height()) == aspect)
        return inner;
    // Rounding the frame to whole pixels can leave the inner area slightly off the image's aspect,
    // so it is fitted once more, this time without frame sides.
    return fitted(inner, aspect, 0, 0);
}

double zoom(QSize imageArea, QSize image)
{
    if (image.isEmpty())
        return 1.0;
    // A 900 x 600 area is relatively wider than a 2000 x 2000 image, so height is the tighter
    // side: the scale is 600 / 2000 = 0.3.
    if (aspectOf(imageArea) > aspectOf(image))
        return double(imageArea.height()) / double(image.height());
    return double(imageArea.width()) / double(image.width());
}

QRect scaledImageRect(QRect image, double zoom)
{
    return QRect(rounded(image.x() * zoom), rounded(image.y() * zoom), rounded(image.width() * zoom),
                 rounded(image.height() * zoom));
}

QRect textRect(QRect text, QRect reference, int position)
{
    const int width = reference.width();
    const int height = reference.height();
    int x = 5;
    int y = 5;
    const int left = 5;
    const int centre = width / 2 - text.width() / 2;
    const int right = width - text.width() - 5;
    const int top = 5;
    const int middle = height / 2 - text.height() / 2;
    const int bottom = height - text.height() - 5;
    switch (position) {
    case CSlideshowSettings::kTopLeft: x = left; y = top; break;
    case CSlideshowSettings::kMidLeft: x = left; y = middle; break;
    case CSlideshowSettings::kBottomLeft: x = left; y = bottom; break;
    case CSlideshowSettings::kTopCenter: x = centre; y = top; break;
    case CSlideshowSettings::kMidCenter: x = centre; y = middle; break;
    case CSlideshowSettings::kBottomCenter: x = centre; y = bottom; break;
    case CSlideshowSettings::kTopRight: x = right; y = top; break;
    case CSlideshowSettings::kMidRight: x = right; y = middle; break;
    case CSlideshowSettings::kBottomRight: x = right; y = bottom; break;
    default: break;
    }
    // Subtracting the text's own origin turns the corner of its box into a baseline point. A box
    // at (1, -12) placed top left in a reference at (100, 50) gives x = 100 + 5 - 1 = 104 and y =
    // 50 + 5 + 12 = 67, so the box itself starts at (105, 55).
    return QRect(reference.x() + x - text.x(), reference.y() + y - text.y(), text.width(), text.height());
}

} // namespace slideshowgeometry
