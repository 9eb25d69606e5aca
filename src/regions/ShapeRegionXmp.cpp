// The shape regions' XMP and text forms. What is read comes from sidecars, catalogs and pasted
// text, so every number is checked before it sizes anything.

#include "ShapeRegion.h"

#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"

#include <QDebug>

using namespace settingsxmp;

namespace {

// One decimal integer at position, leading white space skipped; false for anything else or a
// value outside the int range.
bool readInteger(const QString &text, qsizetype &position, int &value)
{
    // On failure value keeps what it held, while position stays wherever reading stopped, so a
    // caller gives up rather than tries again from there.
    const qsizetype size = text.size();
    while (position < size && text.at(position).isSpace())
        ++position;
    bool negative = false;
    if (position < size && (text.at(position) == u'-' || text.at(position) == u'+')) {
        negative = text.at(position) == u'-';
        ++position;
    }
    qint64 magnitude = 0;
    qsizetype digits = 0;
    while (position < size && text.at(position) >= u'0' && text.at(position) <= u'9') {
        magnitude = magnitude * 10 + (text.at(position).unicode() - u'0');
        // One more than the int maximum is let through because the sign is applied later:
        // -2147483648 has the magnitude 2147483648. Testing after each digit also keeps the qint64
        // from overflowing, however long the run of digits is.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
        ++position;
        ++digits;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    // No digits means empty text, a lone sign or some other character. The second test refuses
    // 2147483648 without a minus, which the loop lets pass.
    if (digits == 0 || signedValue > std::numeric_limits<int>::max())
        return false;
    value = int(signedValue);
    return true;
}

bool withinLimit(int value)
{
    // Both ends are compared directly rather than through abs, which has no int result for
    // -2147483648, a value readInteger accepts.
    return value >= -CShapeRegion::kMaxCoordinate && value <= CShapeRegion::kMaxCoordinate;
}

bool pointWithinLimit(QPoint point)
{
    return withinLimit(point.x()) && withinLimit(point.y());
}

// "x y", as the location and the items of the old array form hold a point.
bool readPointText(const QString &text, QPoint &point)
{
    qsizetype position = 0;
    int x = 0, y = 0;
    // A sign can also part the numbers: "12-5" gives 12 and -5, since the first read stops at the
    // minus.
    if (!readInteger(text, position, x) || !readInteger(text, position, y))
        return false;
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    // Anything but white space after the second number refuses the text: "12 34 " is read, "12 34
    // 5" is not, and point then stays as it was.
    if (position != text.size())
        return false;
    point = QPoint(x, y);
    return true;
}

void refuse(const QString &why)
{
    // This writes the log line and nothing more; the caller still has to leave m_points empty and
    // return false.
    qDebug().noquote() << QStringLiteral("CShapeRegion::loadXMP: %1; the region is not read").arg(why);
}

} // namespace

QString CShapeRegion::pointListToString(const QList<QPoint> &points)
{
    QStringList parts;
    parts.reserve(points.size());
    for (const QPoint &point : points)
        parts.append(QStringLiteral("%1 %2").arg(point.x()).arg(point.y()));
    return parts.join(QLatin1String("; "));
}

// Reads what pointListToString writes. Blank text is a good, empty list; on malformed text ok is
// false and the points before the fault are still returned, so a caller has to look at ok before
// using them.
QList<QPoint> CShapeRegion::pointListFromString(const QString &text, bool *ok)
{
    QList<QPoint> points;
    qsizetype position = 0;
    const qsizetype size = text.size();
    bool good = true;
    // Asking also moves position past white space. In "1 2; 3 4" the first point ends at the
    // semicolon, the separator step passes it, and the next call skips the space before 3.
    const auto atEnd = [&] {
        while (position < size && text.at(position).isSpace())
            ++position;
        return position >= size;
    };
    while (!atEnd()) {
        int x = 0, y = 0;
        // The count is tested before another point is read, so exactly kMaxPoints points are
        // accepted and any further text makes the list bad.
        if (points.size() >= kMaxPoints || !readInteger(text, position, x) || !readInteger(text, position, y)) {
            good = false;
            break;
        }
        points.append(QPoint(x, y));
        // One separator; the text may end without one.
        if (!atEnd())
            ++position;
    }
    if (ok)
        *ok = good;
    return points;
}

bool CShapeRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // Held until the function returns, the base class's save included. A std::mutex is not
    // recursive, so nothing called from here may lock it again.
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    try {
        const bool result = SettingsRegion::saveXMP(meta, itemPath, namespaceURI);
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + QLatin1String("mreg:");
        const QString list = field + QLatin1String("point_list");
        XMP_OptionBits form = 0;
        // Older records hold the points as an array. An XMP property is either an array or a
        // simple value, so the array goes before the text is set under the same name.
        if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form))
            meta.DeleteProperty(ns.constData(), utf8(list).constData());
        setText(meta, ns, list, pointListToString(m_points));
        setText(meta, ns, field + QLatin1String("location"), QStringLiteral("%1 %2").arg(m_pos.x()).arg(m_pos.y()));
        setText(meta, ns, field + QLatin1String("feather"), QString::number(m_featherRadius));
        setText(meta, ns, field + QLatin1String("type"), QString::fromLatin1(regionText()));
        return result;
    } catch (const XMP_Error &e) {
        logXmpError("CShapeRegion::saveXMP", e);
    } catch (...) {
        qDebug("CShapeRegion::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CShapeRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // A false from here does not end the load: the shape's own fields are still read and the false
    // is carried to the final return.
    bool result = SettingsRegion::loadXMP(meta, itemPath, namespaceURI);
    try {
        QString prefix = registeredPrefix(kXMP_NS_Regions);
        if (prefix.isEmpty())
            prefix = QStringLiteral("mreg:");
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + prefix;
        QString text;

        // A record without a version counts as 0 and has its points in an array, one item each;
        // version 1 holds them in a single text.
        int version = 0;
        if (getText(meta, ns, field + QLatin1String("regionVersion"), text)) {
            bool ok = false;
            version = text.trimmed().toInt(&ok);
            if (!ok) {
                refuse(QStringLiteral("region version \"%1\" is no number").arg(text.left(40)));
                // Without this a region that already had an outline would keep it after a refused
                // record.
                m_points.clear();
                return false;
            }
        }

        if (getText(meta, ns, field + QLatin1String("location"), text)) {
            QPoint position;
            if (!readPointText(text, position) || !pointWithinLimit(position)) {
                refuse(QStringLiteral("location \"%1\" is not two numbers within %2").arg(text.left(40)).arg(kMaxCoordinate));
                m_points.clear();
                return false;
            }
            m_pos = position;
        } else {
            // A missing location keeps the present m_pos and lets the load go on, but the result
            // becomes false.
            result = false;
        }

        if (getText(meta, ns, field + QLatin1String("feather"), text)) {
            bool ok = false;
            const int feather = text.trimmed().toInt(&ok);
            // Too large a feather refuses the record, as does text that toInt cannot hold in an
            // int; one that is too small or negative passes and is raised to kMinFeatherRadius
            // below.
            if (!ok || feather > kMaxCoordinate) {
                refuse(QStringLiteral("feather \"%1\" is no number up to %2").arg(text.left(40)).arg(kMaxCoordinate));
                m_points.clear();
                return false;
            }
            if (feather < kMinFeatherRadius)
                // Only a damaged record holds one; 0 would divide by zero in the feather weights.
                qDebug("CShapeRegion::loadXMP: feather %d read as %d", feather, int(kMinFeatherRadius));
            m_featherRadius = std::max(feather, int(kMinFeatherRadius));
        } else {
            result = false;
        }

        // Cleared before the list is read, so the returns below leave the region without points
        // and need no clearing of their own. New points gather in a local list until all are
        // checked.
        m_points.clear();
        const QString list = field + QLatin1String("point_list");
        QList<QPoint> points;
        if (version == 0) {
            XMP_OptionBits form = 0;
            if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form)) {
                const XMP_Index count = meta.CountArrayItems(ns.constData(), utf8(list).constData());
                if (count > kMaxPoints) {
                    refuse(QStringLiteral("%1 points, more than %2").arg(count).arg(kMaxPoints));
                    return false;
                }
                // XMP array items count from 1. An item that cannot be fetched ends the list, and
                // the points before it are kept.
                for (XMP_Index item = 1; item <= count; ++item) {
                    if (!getText(meta, ns, QStringLiteral("%1[%2]").arg(list).arg(item), text))
                        break;
                    QPoint point;
                    if (!readPointText(text, point)) {
                        refuse(QStringLiteral("point %1 \"%2\" is not two numbers").arg(item).arg(text.left(40)));
                        return false;
                    }
                    points.append(point);
                }
            }
        } else if (version < 2) {
            if (getText(meta, ns, list, text)) {
                bool ok = false;
                points = pointListFromString(text, &ok);
                if (!ok) {
                    refuse(QStringLiteral("the point list is malformed or holds more than %1 points").arg(kMaxPoints));
                    return false;
                }
            }
        } else {
            qDebug("CShapeRegion::loadXMP: region version %d is newer than this program reads", version);
            return false;
        }
        // Both forms come through here, as their parsers check the int range but not
        // kMaxCoordinate.
        for (const QPoint &point : points)
            if (!pointWithinLimit(point)) {
                refuse(QStringLiteral("point (%1, %2) lies beyond %3").arg(point.x()).arg(point.y()).arg(kMaxCoordinate));
                return false;
            }
        m_points = points;
        if (m_points.isEmpty())
            return false;
        setDirty(true);
        setInputMode(eEditShape);
        // False with points in place means that the base class reported false or that location or
        // feather was missing; a refused record leaves m_points empty.
        return result;
    } catch (const XMP_Error &e) {
        logXmpError("CShapeRegion::loadXMP", e);
    } catch (...) {
        qDebug("CShapeRegion::loadXMP:  Unknown XMP Error.");
    }
    // The exception may have come before the points were cleared above.
    m_points.clear();
    return false;
}

QString CShapeRegion::toString()
{
    return writePacket();
}

bool CShapeRegion::fromString(QString text)
{
    // Empty text counts as success and leaves the region unchanged.
    if (text.isEmpty())
        return true;
    return readPacket(text);
}
