// The brush region's and its strokes' XMP forms. Records come from sidecars, catalogs and pasted
// text: a stroke is sized from its points and brush, so one beyond the limits is dropped alone.

#include "BrushRegion.h"

#include "BrushStroke.h"
#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace settingsxmp;

namespace {

// A percentage as stored: 100 x intensity in its shortest form, whole percents as integers.
QString percentText(double intensity)
{
    // Six significant digits absorb the rounding error of the product: 100 x 0.29 is
    // 28.999999999999996 as a double but is written "29", so the truncation in readPercent gives
    // 29 back and not 28.
    return QString::number(100.0 * intensity, 'g', 6);
}

// The stored percentage, read as the whole percent it was written from ("33.3" reads as 33),
// kept within the intensity slider's 1 to 100 %.
bool readPercent(const QString &text, double &intensity)
{
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || std::abs(percent) > 1e9)
        return false;
    // The cast cuts the fraction off before the clamp: "33.3" becomes 33 and then 0.33, while
    // "250" becomes 2.5 and ends at kMaxIntensity. Zero and negative numbers end at kMinIntensity.
    intensity = std::clamp(double(qint64(percent)) * 0.01, CBrushRegion::kMinIntensity, CBrushRegion::kMaxIntensity);
    return true;
}

// Writes value only on success, so a caller's default survives text that does not read. A fraction
// such as "12.5" or a number outside the int range counts as unreadable.
bool readInt(const QString &text, int &value)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        value = number;
    return ok;
}

QString prefixOfRegions()
{
    // The result is put directly before a field name, so it has to carry its colon, as the
    // fallback does.
    const QString prefix = registeredPrefix(kXMP_NS_Regions);
    return prefix.isEmpty() ? QStringLiteral("mreg:") : prefix;
}

// A brush size from a record, kept to the brush's range (a damaged or hostile record holds any
// int): the next stroke takes the region's size, and a stroke's rectangle grows by half of it.
int keptBrushSize(const char *who, int size)
{
    // std::clamp needs its three operands to be of one type, hence the casts. The clamped size is
    // used even when it differs; the difference is only logged under the caller's name.
    const int kept = std::clamp(size, int(CBrushRegion::kMinBrushSize), int(CBrushRegion::kMaxBrushSize));
    if (kept != size)
        qDebug("%s: brush size %d read as %d", who, size, kept);
    return kept;
}

// The limit is inclusive: a coordinate equal to kMaxCoordinate, or to its negative, still passes.
bool strokePointWithinLimit(const QPoint &point)
{
    return std::abs(point.x()) <= CBrushStroke::kMaxCoordinate && std::abs(point.y()) <= CBrushStroke::kMaxCoordinate;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stroke

bool CBrushStroke::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // Exceptions end here as false, so one failing stroke does not stop the region from saving the
    // ones after it. Fields set before the failure stay in the packet.
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        // The path of a stroke already ends in a slash, so "...stroke_list[1]/" gives fields such
        // as "...stroke_list[1]/mreg:brushSize".
        const QString field = itemPath + QLatin1String("mreg:");
        // loadXMP chooses how to read the point list by this number: the single text written below
        // is read back only under version 1.
        setText(meta, ns, field + QLatin1String("strokeVersion"), QString::number(xmpVersion()));
        setText(meta, ns, field + QLatin1String("brushSize"), QString::number(m_brushSize));
        setText(meta, ns, field + QLatin1String("intensity"), percentText(m_intensity));
        setText(meta, ns, field + QLatin1String("color"), m_colour.name());
        setText(meta, ns, field + QLatin1String("mode"),
                m_paintMode == CBrushRegion::Eraser ? QStringLiteral("eraser") : QStringLiteral("normal"));
        const QString list = field + QLatin1String("point_list");
        XMP_OptionBits form = 0;
        // A record in the earlier form holds an array under this name, and an array node cannot
        // take a simple text value, so it is removed first.
        if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form))
            meta.DeleteProperty(ns.constData(), utf8(list).constData());
        setText(meta, ns, list, CShapeRegion::pointListToString(QList<QPoint>(m_points.begin(), m_points.end())));
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("CBrushStroke::saveXMP", e);
    } catch (...) {
        qDebug("CBrushStroke::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CBrushStroke::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // Held to the end of the load, so code that takes the same mutex does not see a new brush size
    // beside old points.
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Every refusal leaves the stroke without points and reports the change. Brush size,
    // intensity, colour or mode read before it are not put back; CBrushRegion::loadXMP throws the
    // whole stroke away on false.
    const auto refuse = [&](const QString &why) {
        qDebug().noquote() << QStringLiteral("CBrushStroke::loadXMP: %1; the stroke is not read").arg(why);
        m_points.clear();
        contentChanged();
        return false;
    };
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + prefixOfRegions();
        QString text;

        int version = 0;
        // A missing version leaves 0, which selects the array form below; only a version that is
        // present but not a number refuses the stroke. Quoted text is cut to 40 characters to keep
        // the log line short.
        if (getText(meta, ns, field + QLatin1String("strokeVersion"), text) && !readInt(text, version))
            return refuse(QStringLiteral("stroke version \"%1\" is no number").arg(text.left(40)));
        // A missing field keeps the value the stroke was constructed with. A number out of range
        // is clamped and accepted, whereas text that is no number refuses the stroke.
        if (getText(meta, ns, field + QLatin1String("brushSize"), text)) {
            int size = 0;
            if (!readInt(text, size))
                return refuse(QStringLiteral("brush size \"%1\" is no number").arg(text.left(40)));
            m_brushSize = keptBrushSize("CBrushStroke::loadXMP", size);
        }
        if (getText(meta, ns, field + QLatin1String("intensity"), text) && !readPercent(text, m_intensity))
            return refuse(QStringLiteral("intensity \"%1\" is no number").arg(text.left(40)));
        if (getText(meta, ns, field + QLatin1String("color"), text)) {
            // The colour only shows on screen; one that does not read keeps the stroke's.
            const QColor colour = QColor::fromString(text.trimmed());
            if (colour.isValid())
                m_colour = colour;
        }
        // Anything but the exact text "eraser" reads as normal paint, so an unknown mode does not
        // cost the stroke.
        if (getText(meta, ns, field + QLatin1String("mode"), text))
            m_paintMode = text == QLatin1String("eraser") ? CBrushRegion::Eraser : CBrushRegion::Normal;

        QList<QPoint> points;
        const QString list = field + QLatin1String("point_list");
        if (version == 1) {
            if (getText(meta, ns, list, text)) {
                bool ok = false;
                points = CShapeRegion::pointListFromString(text, &ok);
                if (!ok)
                    return refuse(QStringLiteral("the point list is malformed or holds more than %1 points")
                                      .arg(CShapeRegion::kMaxPoints));
            }
        } else if (version == 0) {
            // The earlier form: an array of "x y" items, read until one is missing.
            XMP_OptionBits form = 0;
            if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form)) {
                // The count is checked before any item is read, so an oversized array is refused
                // without parsing its points.
                const XMP_Index count = meta.CountArrayItems(ns.constData(), utf8(list).constData());
                if (count > CShapeRegion::kMaxPoints)
                    return refuse(QStringLiteral("%1 points, more than %2").arg(count).arg(CShapeRegion::kMaxPoints));
                // XMP array items are numbered from 1, so the last index equals the count.
                for (XMP_Index item = 1; item <= count; ++item) {
                    if (!getText(meta, ns, QStringLiteral("%1[%2]").arg(list).arg(item), text))
                        break;
                    bool ok = false;
                    const QList<QPoint> point = CShapeRegion::pointListFromString(text, &ok);
                    // Each item must give exactly one point. An empty item or one with two points
                    // refuses the stroke, while a missing item only ends the reading and keeps the
                    // points before it.
                    if (!ok || point.size() != 1)
                        return refuse(QStringLiteral("point %1 \"%2\" is not two numbers").arg(item).arg(text.left(40)));
                    points.append(point.first());
                }
            }
        } else {
            // The list stays empty but the load goes on, so an unknown version alone does not make
            // the stroke fail.
            qDebug("CBrushStroke::loadXMP: stroke version %d is not read; the stroke keeps no points", version);
        }
        // Tested on the local list, before any of the points reach the stroke.
        for (const QPoint &point : points)
            if (!strokePointWithinLimit(point))
                return refuse(QStringLiteral("point (%1, %2) lies beyond %3").arg(point.x()).arg(point.y()).arg(kMaxCoordinate));
        // The points go in before the sides are measured, because boundingSides works on the
        // stroke's own points and brush size. If the rectangle is then too wide, refuse clears
        // them again.
        m_points = QPolygon(points);
        // In 64 bits: the points' extent and the brush together pass the int range.
        const QPair<qint64, qint64> sides = boundingSides();
        if (sides.first > kMaxSide || sides.second > kMaxSide)
            return refuse(QStringLiteral("its rectangle of %1 x %2 px is wider than %3").arg(sides.first).arg(sides.second).arg(kMaxSide));
        contentChanged();
        m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("CBrushStroke::loadXMP", e);
    } catch (...) {
        qDebug("CBrushStroke::loadXMP:  Unknown XMP Error.");
    }
    m_points.clear();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Region

bool CBrushRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // Held for the whole save, so the stroke list cannot be swapped by loadXMP while the loop
    // below walks it.
    const auto lock = lockShape();
    try {
        // The shape base's point list and feather are not a brush's.
        bool result = SettingsRegion::saveXMP(meta, itemPath, namespaceURI);
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + QLatin1String("mreg:");
        setText(meta, ns, field + QLatin1String("brushSize"), QString::number(m_brushSize));
        setText(meta, ns, field + QLatin1String("intensity"), percentText(m_intensity));
        setText(meta, ns, field + QLatin1String("color"), m_colour.name());
        const QString list = field + QLatin1String("stroke_list");
        // Saved again into the same packet, the old strokes would stay before the new ones.
        deleteProperty(meta, ns, list);
        // The array comes into being with the first appended item, so a region without strokes is
        // saved with no stroke_list at all.
        for (qsizetype i = 0; i < m_strokes.size(); ++i) {
            meta.AppendArrayItem(ns.constData(), utf8(list).constData(), kXMP_PropArrayIsOrdered, nullptr,
                                 kXMP_PropValueIsStruct);
            // Fills the struct just appended: i = 0 writes below "...stroke_list[1]/", since XMP
            // counts from 1.
            const QString item = QStringLiteral("%1[%2]/").arg(list).arg(i + 1);
            // The call stands left of &&, so the remaining strokes are still written after one has
            // failed; the failure only shows in the answer.
            result = m_strokes.at(i)->saveXMP(meta, item, namespaceURI) && result;
        }
        return result;
    } catch (const XMP_Error &e) {
        logXmpError("CBrushRegion::saveXMP", e);
    } catch (...) {
        qDebug("CBrushRegion::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CBrushRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // This answer is returned at the end if nothing throws. A false one does not stop the strokes
    // from being read, and dropped strokes do not turn it false.
    const bool result = SettingsRegion::loadXMP(meta, itemPath, namespaceURI);
    // Strokes are collected here and swapped in only after the whole record has been read. An
    // exception returns before that and leaves the region's present strokes in place, though its
    // brush size, intensity or colour may already be new.
    QList<std::shared_ptr<CBrushStroke>> strokes;
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + prefixOfRegions();
        QString text;
        // A field missing or unreadable keeps the brush's value; the strokes do not depend on it.
        int size = 0;
        if (getText(meta, ns, field + QLatin1String("brushSize"), text)) {
            if (readInt(text, size))
                m_brushSize = keptBrushSize("CBrushRegion::loadXMP", size);
            else
                qDebug().noquote() << QStringLiteral("CBrushRegion::loadXMP: brush size \"%1\" is no number").arg(text.left(40));
        }
        double intensity = 0;
        if (getText(meta, ns, field + QLatin1String("intensity"), text)) {
            if (readPercent(text, intensity))
                m_intensity = intensity;
            else
                qDebug().noquote() << QStringLiteral("CBrushRegion::loadXMP: intensity \"%1\" is no number").arg(text.left(40));
        }
        if (getText(meta, ns, field + QLatin1String("color"), text)) {
            const QColor colour = QColor::fromString(text.trimmed());
            if (colour.isValid())
                m_colour = colour;
        }

        const QString list = field + QLatin1String("stroke_list");
        XMP_OptionBits form = 0;
        // With no array under this name the local list stays empty, and the swap below then
        // removes the strokes the region had.
        if (meta.GetProperty(ns.constData(), utf8(list).constData(), nullptr, &form) && XMP_PropIsArray(form)) {
            // Every stroke costs its points and the dab walk of its cells: a record holds at most
            // kMaxStrokes of them and kMaxStrokePoints points in all; the rest are dropped.
            qint64 points = 0;
            // A refused stroke still uses up its index, so it counts towards kMaxStrokes, but its
            // points are not added to the total.
            for (XMP_Index i = 1; meta.DoesArrayItemExist(ns.constData(), utf8(list).constData(), i); ++i) {
                if (i > kMaxStrokes) {
                    qDebug("CBrushRegion::loadXMP: more than %d strokes; stroke %d and those after it are dropped",
                           kMaxStrokes, int(i));
                    break;
                }
                // A new stroke for each item, so fields missing from one record take these
                // defaults and not the values of the stroke before it.
                auto stroke = std::make_shared<CBrushStroke>(kDefaultBrushSize, 0.75, QColor(Qt::white), Normal);
                if (!stroke->loadXMP(meta, QStringLiteral("%1[%2]/").arg(list).arg(i), namespaceURI)) {
                    qDebug("CBrushRegion::loadXMP: stroke %d is dropped", int(i));
                    continue;
                }
                points += stroke->points().size();
                // Tested before the append, so the stroke that passes the limit is dropped too.
                // With 10 points left, a stroke of 11 ends the reading, even if a shorter one
                // follows.
                if (points > kMaxStrokePoints) {
                    qDebug("CBrushRegion::loadXMP: the strokes hold more than %d points; stroke %d and those after it are dropped",
                           kMaxStrokePoints, int(i));
                    break;
                }
                strokes.append(std::move(stroke));
            }
        }
    } catch (const XMP_Error &e) {
        logXmpError("CBrushRegion::loadXMP", e);
        return false;
    } catch (...) {
        qDebug("CBrushRegion::loadXMP:  Unknown XMP Error.");
        return false;
    }
    {
        const auto lock = lockShape();
        // The old strokes move into the local list, so references to them are released when the
        // function returns, after the lock is gone.
        m_strokes.swap(strokes);
        // A brush's shape lies in its strokes, so points the base load may have left are cleared.
        // The drawn index and the outline go back to their starting state because the strokes they
        // were made for have been replaced.
        pointList().clear();
        m_lastDrawnIndex = 0;
        m_outline.reset();
    }
    // Outside the block above, so the shape lock is no longer held by this function while these
    // two run.
    setDirty(true);
    setInputMode(eEditShape);
    return result;
}
