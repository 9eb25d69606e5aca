#pragma once

#include "ShapeOutline.h"
#include "ShapeRegion.h"

#include <QList>
#include <QPainterPath>
#include <QPoint>

#include <memory>

// The base of the kinds drawn as one closed outline (polygon, curve): the outline they build and
// the feather outline made from it when first wanted, both guarded by the shape lock, and the
// readers of those and of the segment polygons. Each kind builds the outline its own way.
class COutlineShapeRegion : public CShapeRegion
{
    Q_OBJECT

public:
    // A copy of the outline built last (empty before the first build).
    QPainterPath shapePath() override;
    bool hasFeatherPath() const;
    QPainterPath featherPath() const;
    // The corners of every segment polygon, in list order.
    QList<QList<QPoint>> segmentPolygons() const;
    // Inside the outline built, under the odd-even rule (the default fill of a new path).
    bool contains(const QPointF &position) override;
    QRect baseBoundingRect() override;
    // While points are placed the item takes clicks all around.
    QRect boundingRect() override;
    QRectF itemBoundingRect() override;
    QPainterPath shape() override;
    void paint(QPainter &painter, const QStyleOptionGraphicsItem *option, CShapeRegionItem *item) override;

protected:
    using CShapeRegion::CShapeRegion;

    // The feather outline and its hit area, when the last outline build left them to be made;
    // with the shape lock held.
    void ensureFeatherPathsLocked();
    // Both paths gone, built again on first use; with the shape lock held.
    void dropPaths();

    std::unique_ptr<QPainterPath> m_shapePath;
    shapeoutline::FeatherPaths m_feather;
};
