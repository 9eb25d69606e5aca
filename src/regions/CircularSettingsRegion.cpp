/*
 * Holds a circular region's centre and two radii and moves them between memory, XMP properties,
 * packet text and the application's preferences. Numbers read from XMP or preferences pass
 * clampedCoordinate one by one; keepRadiiInRange then settles the pair, because the outer limit
 * depends on the inner radius. The plain setters skip that route, so code changing both radii must
 * set the inner one first. Static initialisation registers a factory for the kind.
 */
#include "CircularSettingsRegion.h"

#include "Globals.h"
#include "RegionServices.h"
#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"

#include <QPainter>
#include <QSettings>
#include <QTransform>

#include <algorithm>

using namespace settingsxmp;

namespace {

// A centre coordinate or radius from outside, kept within the range the mask can handle.
int clampedCoordinate(qint64 value, const char *what)
{
    // The limit applies on both sides of zero: 200000 is kept as 131070 and -200000 as -131070.
    // Radii may leave here negative; keepRadiiInRange raises them afterwards.
    const int limit = CircularSettingsRegion::kMaxCoordinate;
    if (value >= -limit && value <= limit)
        return int(value);
    const int kept = value < 0 ? -limit : limit;
    qDebug().noquote() << QStringLiteral("CircularSettingsRegion: %1 %2 read as %3")
                              .arg(QLatin1String(what))
                              .arg(value)
                              .arg(kept);
    return kept;
}

// The kind's text becomes the group name, "regions/Circular" for this class, so kinds with
// different texts keep separate radii.
QString preferenceGroup(const char *kind)
{
    return QStringLiteral("regions/") + QLatin1String(kind);
}

} // namespace

CircularSettingsRegion::CircularSettingsRegion() : SettingsRegion(Circular)
{
    setName(genericName());
    setRevision(1);
}

CircularSettingsRegion::CircularSettingsRegion(const CircularSettingsRegion *source) : SettingsRegion(source)
{
    // A copy starts again at revision 1 instead of continuing the source's count.
    setRevision(1);
    if (source) {
        m_centre = source->m_centre;
        m_radius1 = source->m_radius1;
        m_radius2 = source->m_radius2;
        setType(source->type());
    } else {
        setType(Circular);
    }
}

CircularSettingsRegion::~CircularSettingsRegion()
{
    // Emitted while this class's members and its QObject base still exist; the part of a derived
    // class is already destroyed by then, so receivers must not rely on it.
    emit deleted();
}

void CircularSettingsRegion::setRad2(int radius)
{
    // The inner radius may be anything (setRad1 is unchecked); + 2 must not wrap.
    const qint64 least = qint64(m_radius1) + 2;
    // The sum is formed in 64 bits and capped before narrowing. With an inner radius of 50, a
    // request for 40 gives 52 and a request for 80 stays 80.
    m_radius2 = int(std::min<qint64>(std::max<qint64>(radius, least), std::numeric_limits<int>::max()));
}

void CircularSettingsRegion::applyTransform(const QTransform &transform)
{
    // Only the centre moves, rounded to whole pixels; a scaling transform leaves both radii as
    // they were.
    m_centre = transform.map(m_centre);
}

const char *CircularSettingsRegion::regionText() const
{
    // Also the key of the preference group, so a changed text would no longer find the radii
    // stored under the old one.
    return "Circular";
}

MString CircularSettingsRegion::genericName() const
{
    return MString(tr("Circle"));
}

int CircularSettingsRegion::xmpVersion() const
{
    return 1;
}

bool CircularSettingsRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    try {
        // The common fields go first; if that answers false, the circle's own fields are still
        // written and the false is returned at the end.
        const bool ok = SettingsRegion::saveXMP(meta, itemPath, namespaceURI);
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + QLatin1String("mreg:");
        // The ordered array must exist before its items are set. XMP counts array items from 1, so
        // x is item 1 and y item 2.
        setComposite(meta, ns, field + QLatin1String("location"), kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
        setText(meta, ns, field + QLatin1String("location[1]"), QString::number(m_centre.x()));
        setText(meta, ns, field + QLatin1String("location[2]"), QString::number(m_centre.y()));
        setText(meta, ns, field + QLatin1String("rad1"), QString::number(m_radius1));
        setText(meta, ns, field + QLatin1String("rad2"), QString::number(m_radius2));
        return ok;
    } catch (const XMP_Error &e) {
        logXmpError("CircularSettingsRegion::saveXMP", e);
    } catch (...) {
        qDebug("CircularSettingsRegion::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CircularSettingsRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // A false answer here does not stop the circle's fields from being read; it only becomes the
    // result.
    const bool ok = SettingsRegion::loadXMP(meta, itemPath, namespaceURI);
    // A toolkit error here is logged and reported like the base's, never thrown to the reader of
    // a whole settings packet.
    try {
        QString prefix = registeredPrefix(kXMP_NS_Regions);
        if (prefix.isEmpty())
            prefix = QStringLiteral("mreg:");
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + prefix;
        // Text that is no number reads as 0; a number too large for an int as well.
        const auto read = [&](const char *name, const char *what, int &value) {
            QString text;
            // A property that is absent leaves the value untouched, so a partial record keeps the
            // region's current numbers for the rest.
            if (getText(meta, ns, field + QLatin1String(name), text))
                value = clampedCoordinate(text.toLongLong(), what);
        };
        int x = m_centre.x(), y = m_centre.y();
        read("location[1]", "centre x", x);
        read("location[2]", "centre y", y);
        m_centre = QPoint(x, y);
        read("rad1", "inner radius", m_radius1);
        read("rad2", "outer radius", m_radius2);
        // Runs only after both radii are read: checking the inner one alone would measure it
        // against an outer radius about to be replaced.
        keepRadiiInRange();
        return ok;
    } catch (const XMP_Error &e) {
        logXmpError("CircularSettingsRegion::loadXMP", e);
    } catch (...) {
        qDebug("CircularSettingsRegion::loadXMP:  Unknown XMP Error.");
    }
    return false;
}

QString CircularSettingsRegion::toString()
{
    return writePacket();
}

bool CircularSettingsRegion::fromString(QString text)
{
    // Empty text counts as success and changes nothing.
    if (text.isEmpty())
        return true;
    return readPacket(text);
}

void CircularSettingsRegion::savePrefs(int which) const
{
    if (which != 0 || !globals || !globals->appSettings())
        return;
    QSettings *store = globals->appSettings();
    // beginGroup and endGroup must stay paired, because the settings object is shared and later
    // keys would otherwise land inside this group.
    store->beginGroup(preferenceGroup(regionText()));
    store->setValue(QStringLiteral("rad1"), m_radius1);
    store->setValue(QStringLiteral("rad2"), m_radius2);
    store->endGroup();
}

void CircularSettingsRegion::loadPrefs()
{
    // The defaults hold both without a settings object and for a missing key. Stored text that is
    // no number gives 0 instead, which ends as the smallest inner radius.
    qint64 inner = 75, outer = 200;
    if (globals && globals->appSettings()) {
        QSettings *store = globals->appSettings();
        store->beginGroup(preferenceGroup(regionText()));
        // Read as 64 bits so that a number beyond the int range reaches the clamp and becomes the
        // limit.
        inner = store->value(QStringLiteral("rad1"), 75).toLongLong();
        outer = store->value(QStringLiteral("rad2"), 200).toLongLong();
        store->endGroup();
    }
    m_radius1 = clampedCoordinate(inner, "inner radius");
    m_radius2 = clampedCoordinate(outer, "outer radius");
    keepRadiiInRange();
}

void CircularSettingsRegion::keepRadiiInRange()
{
    // The inner radius stops kMinBand short of the limit, so the outer range below is never empty,
    // as std::clamp requires. Radii 0 and 1 become 2 and 4; 131070 and 131070 become 131068 and
    // 131070.
    const int inner = std::clamp(m_radius1, kMinInnerRadius, kMaxCoordinate - kMinBand);
    const int outer = std::clamp(m_radius2, inner + kMinBand, kMaxCoordinate);
    if (inner != m_radius1 || outer != m_radius2)
        qDebug().noquote() << QStringLiteral("CircularSettingsRegion: radii %1 and %2 read as %3 and %4")
                                  .arg(m_radius1)
                                  .arg(m_radius2)
                                  .arg(inner)
                                  .arg(outer);
    m_radius1 = inner;
    m_radius2 = outer;
}

bool CircularSettingsRegion::paintRegion(QPainter *painter, Settings *, int, int)
{
    if (!painter)
        return false;
    painter->setPen(QColor(Qt::red));
    // drawEllipse takes the bounding rectangle's corner and size: centre 100 and radius 30 start
    // at 70 and span 60. No scaling is done here, so it must come from the painter's transform.
    painter->drawEllipse(m_centre.x() - m_radius1, m_centre.y() - m_radius1, 2 * m_radius1, 2 * m_radius1);
    return true;
}

QGraphicsItem *CircularSettingsRegion::createGraphicsItem(const AssetPtr<VersionAsset> &version,
                                                          const AssetPtr<SettingsAsset> &settings, int layerId,
                                                          int layerPos, int regionId, QGraphicsScene *scene,
                                                          QGraphicsItem *parent)
{
    return RegionServices::makeItem(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

SettingsRegion *CircularSettingsRegion::duplicate() const
{
    return new CircularSettingsRegion(this);
}

void CircularSettingsRegion::update(const SettingsRegion &other)
{
    SettingsRegion::update(other);
    // A region of another kind passes on only what the base takes over; centre and radii then
    // stay.
    if (const auto *circle = dynamic_cast<const CircularSettingsRegion *>(&other)) {
        m_centre = circle->m_centre;
        m_radius1 = circle->m_radius1;
        m_radius2 = circle->m_radius2;
    }
}

bool CircularSettingsRegion::operator==(const SettingsRegion &other) const
{
    const auto *circle = dynamic_cast<const CircularSettingsRegion *>(&other);
    // The cast gives null for a region of another kind, which therefore compares unequal.
    return circle && circle->m_centre == m_centre && circle->m_radius1 == m_radius1
        && circle->m_radius2 == m_radius2 && circle->type() == type();
}

namespace {

// The kind is known to the settings readers as soon as the layer is loaded.
const bool s_registered = [] {
    SettingsRegion::registerKind(QStringLiteral("Circular"),
                                 []() -> SettingsRegion * { return new CircularSettingsRegion; });
    // The value only gives the initialiser something to store; the registration is the point.
    return true;
}();

} // namespace
