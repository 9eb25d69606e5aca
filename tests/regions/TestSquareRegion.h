#pragma once

// A shape kind of the tests' own: the closed outline through the points (a square when given
// four corners). It builds only what the base's tests look at: the outline, its bounds and the
// stored cache string; it renders no mask.

#include "ShapeRegion.h"

#include "TMTask.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <atomic>

namespace regiontest {

class TestSquareRegion : public CShapeRegion
{
public:
    TestSquareRegion() : CShapeRegion(Polygon) {}
    TestSquareRegion(const TestSquareRegion *source, int mip) : CShapeRegion(source, mip) {}
    using CShapeRegion::operator=;

    // With the corners of the square (left, top) to (left + side, top + side), relative to a
    // position of (0, 0).
    static TestSquareRegion *square(int left, int top, int side)
    {
        auto *region = new TestSquareRegion;
        for (const QPoint &corner : {QPoint(left, top), QPoint(left + side, top), QPoint(left + side, top + side),
                                     QPoint(left, top + side)})
            region->addPoint(corner);
        region->setInputMode(eEditShape);
        return region;
    }

    CShapeRegion *createMipShape(int mip) const override
    {
        ++s_copiesMade;
        return new TestSquareRegion(this, mip);
    }
    SettingsRegion *duplicate() const override
    {
        const auto lock = lockShape();
        return new TestSquareRegion(this, 0);
    }
    void buildShape() override
    {
        const auto lock = lockShape();
        if (!isDirty())
            return;
        m_outline = QPainterPath();
        m_outline.addPolygon(QPolygon(pointList()));
        m_outline.closeSubpath();
        markBuilt();
    }
    QPainterPath shapePath() override { return m_outline; }
    QRect baseBoundingRect() override { return QPolygon(pointList()).boundingRect().translated(getPos()); }
    QRect boundingRect() override { return baseBoundingRect().adjusted(-1, -1, 1, 1); }
    QRectF itemBoundingRect() override { return QRectF(boundingRect()); }
    bool contains(const QPointF &position) override { return m_outline.contains(position); }
    double distSquared(const QPointF &, int *edge) override
    {
        if (edge)
            *edge = -1;
        return 0;
    }
    double featheredDist(const QPointF &) override { return 0; }
    QPointF nearestPointToSegment(int, int, const QPointF &position, double) override { return position; }
    void paint(QPainter &painter, const QStyleOptionGraphicsItem *, CShapeRegionItem *) override
    {
        painter.drawPath(m_outline);
    }
    TMReturnStatus renderAlpha(StackTile &, MImage *, const PipeSettings &, bool, SettingsLayer *) override
    {
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    const char *regionText() const override { return "TestSquare"; }
    bool operator==(const SettingsRegion &other) const override
    {
        const auto *square = dynamic_cast<const TestSquareRegion *>(&other);
        return square && square->points() == points() && square->getPos() == getPos()
               && square->getFeatherRadius() == getFeatherRadius();
    }

    // Copies made through createMipShape, by every square of the process.
    static inline std::atomic<int> s_copiesMade{0};

private:
    QPainterPath m_outline;
};

} // namespace regiontest
