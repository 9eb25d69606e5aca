#pragma once

// A shape region for the tests of the version's region images: a filled rectangle with the mask
// margin of 1.5 x its feather radius, whose cache id and string the test sets.

#include "RegionImageShape.h"

#include <QPainter>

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
    QImage createSourceAlphaImg() const override
    {
        ++masksMade;
        if (outline.isEmpty())
            return QImage();
        const int margin = margin15();
        QImage mask(outline.width() + 2 * margin, outline.height() + 2 * margin, QImage::Format_Mono);
        mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mask.fill(0);
        QPainter painter(&mask);
        painter.fillRect(QRect(QPoint(margin, margin), outline), Qt::white);
        return mask;
    }
    int featherRadius() const override { return feather; }

    int margin15() const { return feather * 3 / 2; }
    // Whether the mask pixel is inside the outline.
    bool inside(int x, int y) const { return QRect(QPoint(margin15(), margin15()), outline).contains(x, y); }

    QSize outline;
    int feather;
    QString uuid;
    int mip;
    mutable std::atomic<int> masksMade{0};
};

} // namespace librarytest
