#pragma once

// Curves as the curve tests start from: closed (being edited) through the given points with
// calculated handles, or with handles of the test's own choosing, set through the curve's record
// as a stored curve would bring them.

#include "BezierRegion.h"

#include "XMPNamespaces.h"
#include "XmpTestSupport.h"

#include <memory>

namespace regiontest {

inline std::unique_ptr<CBezierRegion> closedCurve(const QList<QPoint> &points, int feather = 2)
{
    auto region = std::make_unique<CBezierRegion>();
    for (const QPoint &point : points)
        region->addPoint(point);
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setRegionID(0);
    region->setRegionPos(0);
    return region;
}

// The record of the curve through points (kept as given), with "mreg:controlPoint_list" set to handles (the text
// form) before it is read back.
inline std::unique_ptr<CBezierRegion> curveWithHandles(const QList<QPoint> &points, const QString &handles,
                                                      int feather = 2)
{
    xmptest::ensureToolkit();
    SXMPMeta meta;
    registerXMP(meta);
    const QByteArray ns(kXMP_NS_TopLevel);
    const QString path = QStringLiteral("mib:settings/");
    closedCurve(points, feather)->saveXMP(meta, path, QString::fromLatin1(kXMP_NS_TopLevel));
    // The points too: appending skips a repeated point, which a record may hold.
    meta.SetProperty(ns.constData(), "mib:settings/mreg:point_list",
                     CShapeRegion::pointListToString(points).toUtf8().constData());
    meta.SetProperty(ns.constData(), "mib:settings/mreg:controlPoint_list", handles.toUtf8().constData());
    auto region = std::make_unique<CBezierRegion>();
    region->loadXMP(meta, path, QString::fromLatin1(kXMP_NS_TopLevel));
    return region;
}

} // namespace regiontest
