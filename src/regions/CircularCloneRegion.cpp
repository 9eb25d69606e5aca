/*
 * Joins a circle to a clone source given by an offset and a composition mode. Records, updates and
 * comparisons combine the circle base's work with the clone part, which CloneRegionXmpSerializer
 * reads and writes through this object. Defaults for new circles travel separately, through a
 * group of the settings store named after regionText(). The same name registers the factory at the
 * end, so the kind can be created from its text.
 */
#include "CircularCloneRegion.h"

#include "CloneRegionXmpSerializer.h"
#include "Globals.h"
#include "RegionServices.h"

#include <QSettings>

namespace {

constexpr int kDefaultInner = 25;
constexpr int kDefaultOuter = 45;

QString cloneGroup(const char *kind)
{
    return QStringLiteral("regions/") + QLatin1String(kind);
}

} // namespace

CircularCloneRegion::CircularCloneRegion()
{
    setType(CircleClone);
    // A virtual call inside a constructor resolves to this class's genericName, even when a
    // derived object is being built.
    setName(genericName());
    setRad1(kDefaultInner);
    setRad2(kDefaultOuter);
}

CircularCloneRegion::CircularCloneRegion(const CircularCloneRegion *source) : CircularSettingsRegion(source)
{
    setType(CircleClone);
    // A null source leaves the default offset and mode from the member initialisers.
    if (source) {
        m_offset = source->m_offset;
        m_mode = source->m_mode;
    }
}

const char *CircularCloneRegion::regionText() const
{
    // Used as a key and not for display: it names the settings group "regions/CircleClone" and
    // equals the registered kind. Changing it would cut off stored defaults.
    return "CircleClone";
}

MString CircularCloneRegion::genericName() const
{
    return MString(tr("Circle Clone"));
}

bool CircularCloneRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    if (!CircularSettingsRegion::saveXMP(meta, itemPath, namespaceURI))
        return false;
    return CloneRegionXmpSerializer::saveXMP(meta, itemPath, namespaceURI, this);
}

bool CircularCloneRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    const bool circle = CircularSettingsRegion::loadXMP(meta, itemPath, namespaceURI);
    // Both loads run before the answers are joined; writing them as one && expression would skip
    // the clone part after a failed circle.
    const bool clone = CloneRegionXmpSerializer::loadXMP(meta, itemPath, namespaceURI, this);
    return circle && clone;
}

void CircularCloneRegion::savePrefs(int which) const
{
    CircularSettingsRegion::savePrefs(which);
    // The base has already been given every value of which; only 1 concerns the mode kept here.
    if (which != 1 || !globals || !globals->appSettings())
        return;
    QSettings *store = globals->appSettings();
    store->beginGroup(cloneGroup(regionText()));
    store->setValue(QStringLiteral("compositionMode"), int(m_mode));
    // The store is shared, so an unclosed group would become a prefix of whatever keys are used
    // next.
    store->endGroup();
}

void CircularCloneRegion::loadPrefs()
{
    // These values stand when there is no settings store, giving radii 25 and 45 and mode 0.
    int inner = kDefaultInner, outer = kDefaultOuter, mode = 0;
    if (globals && globals->appSettings()) {
        QSettings *store = globals->appSettings();
        store->beginGroup(cloneGroup(regionText()));
        inner = store->value(QStringLiteral("rad1"), kDefaultInner).toInt();
        outer = store->value(QStringLiteral("rad2"), kDefaultOuter).toInt();
        mode = store->value(QStringLiteral("compositionMode"), 0).toInt();
        store->endGroup();
    }
    // As stored: a band the user narrowed to nothing stays so until the circle is edited.
    setRad1(inner);
    setRad2Unchecked(outer);
    m_mode = ICloneRegion::eCompositionMode(mode);
}

QGraphicsItem *CircularCloneRegion::createGraphicsItem(const AssetPtr<VersionAsset> &version,
                                                       const AssetPtr<SettingsAsset> &settings, int layerId,
                                                       int layerPos, int regionId, QGraphicsScene *scene,
                                                       QGraphicsItem *parent)
{
    return RegionServices::makeItem(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

SettingsRegion *CircularCloneRegion::duplicate() const
{
    return new CircularCloneRegion(this);
}

void CircularCloneRegion::update(const SettingsRegion &other)
{
    CircularSettingsRegion::update(other);
    // Another kind of region passes on only what the base takes from it; offset and mode stay as
    // they are.
    if (const auto *clone = dynamic_cast<const CircularCloneRegion *>(&other)) {
        m_offset = clone->m_offset;
        m_mode = clone->m_mode;
    }
}

bool CircularCloneRegion::operator==(const SettingsRegion &other) const
{
    const auto *clone = dynamic_cast<const CircularCloneRegion *>(&other);
    return clone && CircularSettingsRegion::operator==(other) && clone->m_offset == m_offset
        && clone->m_mode == m_mode;
}

void CircularCloneRegion::swapOffset()
{
    if (m_mode == ICloneRegion::eHeal)
        return;
    // The circle moves before the offset is negated. From (100, 100) with offset (50, 50) it goes
    // to (150, 150) with offset (-50, -50), so the source is now where the target was, and a
    // second swap restores both.
    setPoint(point() + m_offset);
    m_offset = -m_offset;
}

namespace {

// The variable exists so that its initialiser registers the kind during static initialisation,
// with no explicit call.
const bool s_cloneRegistered = [] {
    SettingsRegion::registerKind(QStringLiteral("CircleClone"),
                                 []() -> SettingsRegion * { return new CircularCloneRegion; });
    return true;
}();

} // namespace
