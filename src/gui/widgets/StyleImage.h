#pragma once

#include <QPixmap>
#include <QString>

// Bitmaps of the resources and the images folder at the screen's device pixel ratio: each PNG we
// ship has a twin of twice its size named with "@2x" before the extension, which a ratio above 1
// takes, its ratio set so that its size in logical pixels is the 1x image's. Without a twin the
// file itself is taken.
namespace StyleImage {

QString twinName(const QString &path);
QPixmap load(const QString &path, qreal devicePixelRatio);

} // namespace StyleImage
