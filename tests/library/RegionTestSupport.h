#pragma once

// A shape region for the tests of the version's region images: a filled rectangle with the mask
// margin of 1.5 x its feather radius, whose cache id and string the test sets.

#include "RegionImageShape.h"

#include <QList>

#include <atomic>

namespace librarytest {

class RegionDouble : public RegionImageShape
{
public:
    RegionDouble(const QSize &outline, int feather, const QString &uuid = QStringLiteral("{0a1b}"), int mip = 0)
        : outline(outline), feather(feather), uuid(uuid), mip(mip)
    {
    }

    MString getCacheID() const override { return MString(QStringLiteral("MIP = %1; %2").arg(mip).arg(uuid)); }
    MString getCacheString() const override
    {
        return MString(QStringLiteral("rect %1 x %2; feather = %3; ").arg(outline.width()).arg(outline.height()).arg(feather));
    }
    QRect alphaFrame() const override
    {
        if (outline.isEmpty())
            return QRect();
        return QRect(at, outline + QSize(2 * margin15(), 2 * margin15()));
    }
    QImage createSourceAlphaImg(const QRect &part) const override
    {
        ++masksMade;
        if (outline.isEmpty())
            return QImage();
        parts.append(part);
        QImage mask(part.size(), QImage::Format_Mono);
        mask.setColorTable({white ? qRgb(0, 0, 0) : qRgb(255, 255, 255), white ? qRgb(255, 255, 255) : qRgb(0, 0, 0)});
        mask.fill(white ? 0 : 1);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (inside(part.x() + x - at.x(), part.y() + y - at.y()))
                    mask.setPixel(x, y, white ? 1 : 0);
        return mask;
    }
    int featherRadius() const override { return feather; }

    int margin15() const { return feather * 3 / 2; }
    // Whether the pixel of the frame is inside the outline.
    bool inside(int x, int y) const { return QRect(QPoint(margin15(), margin15()), outline).contains(x, y); }

    QSize outline;
    // Where the frame lies in the picture.
    QPoint at;
    // The parts the images asked to be drawn.
    mutable QList<QRect> parts;
    int feather;
    // Which index of the mask's colour table is white: the mask is read through the table.
    bool white = true;
    QString uuid;
    int mip;
    mutable std::atomic<int> masksMade{0};
};

} // namespace librarytest
