#pragma once

#include "CloneRegionXmpSerializer.h"
#include "RegionItemLink.h"
#include "RegionServices.h"
#include "SettingsRegion.h"
#include "XMPToolkit.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

// What the polygon and curve clone kinds share over their outline class: the offset and mode,
// the source outlines, drawing the source with a line from the target's centroid, dragging the
// source (the live offset follows each move; the release posts one "Move Clone") and the clone
// part of the XMP record. The shape kinds are always clone regions: a heal mode read from a
// record becomes clone. Self is the kind, made from (const Self *, mip).
template <class Outline, class Self>
class ShapeCloneRegion : public Outline, public ICloneRegion
{
public:
    // The source outline (the shape path at the offset).
    QPainterPath clonePath()
    {
        this->buildShape();
        return this->shapePath().translated(m_offset);
    }
    // The source feather outline; empty without a feather path.
    QPainterPath cloneFeatherPath()
    {
        this->buildShape();
        if (!this->hasFeatherPath())
            return QPainterPath();
        return this->featherPath().translated(m_offset);
    }

    // --- ICloneRegion ---
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    ICloneRegion::eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(ICloneRegion::eCompositionMode mode) override { m_mode = mode; }
    void swapOffset() override
    {
        if (m_mode == ICloneRegion::eHeal)
            return;
        this->setPos(this->getPos() + m_offset);
        m_offset = -m_offset;
    }

    SettingsRegion *duplicate() const override
    {
        const auto lock = this->lockShape();
        return new Self(static_cast<const Self *>(this), 0);
    }
    CShapeRegion *createMipShape(int mip) const override { return new Self(static_cast<const Self *>(this), mip); }
    void update(const SettingsRegion &other) override
    {
        Outline::update(other);
        if (const auto *clone = dynamic_cast<const Self *>(&other)) {
            m_offset = clone->m_offset;
            m_mode = clone->m_mode;
        }
    }

    // The outline's hit shape and the source's feather outline.
    QPainterPath shape() override { return Outline::shape().united(cloneFeatherPath()); }
    QRectF itemBoundingRect() override
    {
        return Outline::itemBoundingRect().united(cloneFeatherPath().boundingRect());
    }

    void paint(QPainter &painter, const QStyleOptionGraphicsItem *option, CShapeRegionItem *item) override
    {
        Outline::paint(painter, option, item);
        if (!this->enabled() || this->inputMode() != CShapeRegion::eEditShape)
            return;
        this->buildShape();
        const QPainterPath outline = this->shapePath();
        if (outline.isEmpty())
            return;
        const QPainterPath source = outline.translated(m_offset);
        const bool hasFeather = this->hasFeatherPath();
        const QPainterPath sourceFeather = hasFeather ? this->featherPath().translated(m_offset) : QPainterPath();
        const RegionServices services = RegionServices::current();
        const bool mouseInside = services.itemHasMouse && services.itemHasMouse(item);
        const bool showFeather = this->isDrawingFeather() && hasFeather && mouseInside;
        const double zoom = services.painterZoom ? services.painterZoom() : 1.0;
        const double w = zoom > 0 ? 1.0 / zoom : 1.0;

        QPointF centroid;
        const bool haveCentroid = CShapeRegion::polyCentroid(this->points(), centroid) == 0 && !centroid.isNull();
        const QPointF sourceCentroid = centroid + QPointF(m_offset);

        painter.save();
        painter.setBrush(Qt::NoBrush);
        QPen pen = this->pen();
        pen.setColor(QColor(255, 255, 255, 120));
        pen.setWidthF(4 * w);
        painter.setPen(pen);
        painter.drawPath(source);
        if (haveCentroid)
            painter.drawLine(centroid, sourceCentroid);
        if (showFeather) {
            pen.setColor(QColor(255, 0, 0, 50));
            painter.setPen(pen);
            painter.drawPath(sourceFeather);
        }
        pen.setWidthF(2 * w);
        pen.setColor(QColor(255, 0, 0, 220));
        painter.setPen(pen);
        painter.drawPath(source);
        if (haveCentroid)
            painter.drawLine(centroid, sourceCentroid);
        if (showFeather) {
            pen.setColor(QColor(255, 255, 255, 150));
            painter.setPen(pen);
            painter.drawPath(sourceFeather);
        }
        painter.restore();
    }

    // A press within the closed source's feather outline starts a drag of the source.
    void mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override
    {
        if (this->inputMode() == CShapeRegion::eEditShape && cloneFeatherPath().contains(event->pos())) {
            m_dragAnchor = event->scenePos();
            m_dragging = true;
            return;
        }
        Outline::mousePressEvent(event, item);
    }
    bool mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override
    {
        if (this->inputMode() != CShapeRegion::eEditShape || !m_dragging)
            return this->tempPointValid() ? Outline::mouseMoveEvent(event, item) : false;
        m_offset += (event->pos() - event->lastPos()).toPoint();
        return true;
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override
    {
        if (this->inputMode() != CShapeRegion::eEditShape || !m_dragging) {
            Outline::mouseReleaseEvent(event, item);
            return;
        }
        m_offset += (event->pos() - event->lastPos()).toPoint();
        m_dragAnchor = QPointF();
        m_dragging = false;
        this->postShapeChange(createMipShape(0), item, Outline::tr("Move Clone"), false);
    }
    bool draggingSource() const { return m_dragging; }

    // The outline's record, then (only when that was written) the clone part under the shape
    // lock, so that no worker sees a half-read offset beside the outline.
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        if (!Outline::saveXMP(meta, itemPath, namespaceURI))
            return false;
        const auto lock = this->lockShape();
        return CloneRegionXmpSerializer::saveXMP(meta, itemPath, namespaceURI, this);
    }
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        const bool outline = Outline::loadXMP(meta, itemPath, namespaceURI);
        bool clone = false;
        {
            const auto lock = this->lockShape();
            clone = CloneRegionXmpSerializer::loadXMP(meta, itemPath, namespaceURI, this);
        }
        // Their panel offers no mode: a shape clone always copies.
        if (m_mode == ICloneRegion::eHeal)
            m_mode = ICloneRegion::eDefaultComposition;
        return outline && clone;
    }

protected:
    ShapeCloneRegion(SettingsRegion::RegionType type, QPoint offset) : m_offset(offset)
    {
        this->setType(type);
    }
    ShapeCloneRegion(const Self *source, int mip) : Outline(source, mip)
    {
        if (source) {
            m_offset = source->m_offset;
            m_mode = source->m_mode;
            this->setType(source->type());
        }
    }

    QPoint m_offset;
    QPointF m_dragAnchor;
    bool m_dragging = false;
    ICloneRegion::eCompositionMode m_mode = ICloneRegion::eDefaultComposition;
};
