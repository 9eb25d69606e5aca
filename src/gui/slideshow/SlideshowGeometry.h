#pragma once

#include <QRect>
#include <QSize>

// The page geometry of a slide, in pixels of the view that shows it: the padded area, the frame
// centred on the image's proportions, the image area inside the frame, the scale that fits the
// whole image into that area, and where a line of text starts. Rounding is to the nearest integer,
// halves away from zero. The controller measures with these on its active view and slot A's
// image; they are plain functions so that they are tested without a view or a version.
//
// An image of empty size has no proportions: its frame and image rectangles are empty and its
// zoom is 1.
namespace slideshowgeometry {

// The view's rectangle with each edge moved in by its pad.
QRect padRect(QSize view, int leftPad, int topPad, int rightPad, int bottomPad);
// The pad rectangle narrowed (or lowered) to the image's proportions plus the frame sides, which
// count whether the frame is drawn or not.
QRect frameRect(QRect pad, int frameWidth, int frameHeight, QSize image);
// The frame rectangle itself when the frame is not drawn; else inset by the frame and fitted to
// the image's proportions.
QRect imageViewRect(QRect frame, int frameWidth, int frameHeight, bool frameVisible, QSize image);
// The scale at which the whole image fills the image area along its tighter side.
double zoom(QSize imageArea, QSize image);
// The image's rectangle (origin 0, 0) at that scale.
QRect scaledImageRect(QRect image, double zoom);
// The rectangle a line of text is drawn from, its top-left corner the baseline origin: text is
// the text's bounding rectangle in its font, reference the rectangle it is placed in, position one
// of the nine combined placements (any other value places it as top left).
QRect textRect(QRect text, QRect reference, int position);

} // namespace slideshowgeometry
