// The curve's own fields of the region record: "mreg:curveVersion" and the handles in
// "mreg:controlPoint_list", a text since version 1 and an ordered array of "x y, x y" items
// before. What is read comes from sidecars, catalogs and pasted text.

#include "BezierRegion.h"

#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"

#include <QDebug>

using namespace settingsxmp;

namespace {

bool withinLimit(const QPoint &point)
{
    return std::abs(qint64(point.x())) <= CShapeRegion::kMaxCoordinate
           && std::abs(qint64(point.y())) <= CShapeRegion::kMaxCoordinate;
}

bool pairsWithinLimit(const CBezierRegion::ControlPoints &pairs)
{
    for (const QPair<QPoint, QPoint> &pair : pairs)
        if (!withinLimit(pair.first) || !withinLimit(pair.second))
            return false;
    return true;
}

} // namespace

bool CBezierRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    if (!CShapeRegion::saveXMP(meta, itemPath, namespaceURI))
        return false;
    try {
        const auto lock = lockShape();
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + QLatin1String("mreg:");
        setText(meta, ns, field + QLatin1String("curveVersion"), QString::number(xmpBezierVersion()));
        const QString list = field + QLatin1String("controlPoint_list");
        XMP_OptionBits form = 0;
        if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form))
            meta.DeleteProperty(ns.constData(), utf8(list).constData());
        setText(meta, ns, list, controlPointListToString(m_controlPoints));
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("CBezierRegion::saveXMP", e);
    } catch (...) {
        qDebug("CBezierRegion::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CBezierRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    if (!CShapeRegion::loadXMP(meta, itemPath, namespaceURI))
        return false;
    QString prefix = registeredPrefix(kXMP_NS_Regions);
    if (prefix.isEmpty())
        prefix = QStringLiteral("mreg:");
    const QByteArray ns = namespaceURI.toUtf8();
    const QString field = itemPath + prefix;
    const QString list = field + QLatin1String("controlPoint_list");

    const auto lock = lockShape();
    m_controlPoints.clear();
    dropPaths();
    try {
        return loadControlPoints(meta, ns, field + QLatin1String("curveVersion"), list);
    } catch (const XMP_Error &e) {
        // Kept inside, like the base's own errors: one bad region must not end the read of the
        // whole settings packet.
        logXmpError("CBezierRegion::loadXMP", e);
    } catch (...) {
        qDebug("CBezierRegion::loadXMP:  Unknown XMP Error.");
    }
    m_controlPoints.clear();
    return false;
}

bool CBezierRegion::loadControlPoints(TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &versionPath,
                                      const QString &list)
{
    int version = 0;
    QString text;
    if (getText(meta, ns, versionPath, text)) {
        bool ok = false;
        version = text.trimmed().toInt(&ok);
        if (!ok) {
            qDebug().noquote() << QStringLiteral("CBezierRegion::loadXMP: curve version \"%1\" is no number; the region "
                                                 "is not read")
                                      .arg(text.left(40));
            return false;
        }
    }
    if (version > 1) {
        qDebug("CBezierRegion::loadXMP: curve version %d is newer than this program reads", version);
        return false;
    }

    bool readable = true;
    if (version == 1) {
        if (getText(meta, ns, list, text))
            m_controlPoints = controlPointListFromString(text, &readable);
    } else if (version == 0) {
        XMP_OptionBits form = 0;
        if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form)) {
            const XMP_Index count = meta.CountArrayItems(ns.constData(), utf8(list).constData());
            // More pairs than points can be is no record of a curve; its points keep new handles.
            if (count > kMaxPoints)
                readable = false;
            for (XMP_Index item = 1; readable && item <= count; ++item) {
                if (!getText(meta, ns, QStringLiteral("%1[%2]").arg(list).arg(item), text))
                    break;
                bool ok = false;
                const ControlPoints pair = controlPointListFromString(text, &ok);
                if (!ok || pair.size() != 1)
                    readable = false;
                else
                    m_controlPoints.append(pair.first());
            }
        }
    }
    if (!readable || !pairsWithinLimit(m_controlPoints)) {
        qDebug("CBezierRegion::loadXMP: the handles are malformed or lie beyond %d; they are calculated anew",
               int(kMaxCoordinate));
        m_controlPoints.clear();
    }
    // The handles only smooth the outline through the points, which are what the user placed:
    // a record whose pairs do not match its points keeps its curve with handles of its own.
    if (m_controlPoints.size() != pointList().size()) {
        qDebug("CBezierRegion::loadXMP: %d handle pairs for %d points; the handles are calculated anew",
               int(m_controlPoints.size()), int(pointList().size()));
        calculateControlPointsLocked();
    }
    return true;
}
