/*
 * Holds the state and default behaviour that region kinds share, a process-wide table of makers by
 * type text, and the XMP form of the common fields. A kind's constructor starts from the defaults
 * or from another region's fields, and assignment and copying both go through update(). Saving
 * runs from writePacket() through the virtual saveXMP(), loading from readPacket() through the
 * virtual loadXMP(), so a kind's override adds its own fields to the same packet. The maker table
 * has its own lock; the region fields have none, and only the inversion flag is atomic.
 */
#include "SettingsRegion.h"

#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

#include <cstdlib>

using namespace settingsxmp;

ILayer::~ILayer() = default;
ICloneRegion::~ICloneRegion() = default;
IRegionMaskCache::~IRegionMaskCache() = default;

namespace {

// The mutex guards the map; registerKind() and makeKind() hold it for each access.
struct KindRegistry
{
    QMutex mutex;
    QHash<QString, SettingsRegion::Maker> makers; // by lower-case type text
};

// Built on the first call, so kinds can be registered during static initialisation whatever the
// order in which source files are initialised.
KindRegistry &kinds()
{
    static KindRegistry registry;
    return registry;
}

} // namespace

SettingsRegion::SettingsRegion(SettingsRegion::RegionType type)
    : m_type(type), m_name(SettingsRegion::genericName())
{
}

// Circular is a placeholder that update() overwrites with the source's kind; with a null source it
// stays. The id and position are taken over as well, so the copy has to replace its source in a
// layer or be given a new id.
SettingsRegion::SettingsRegion(const SettingsRegion *source) : m_type(Circular)
{
    // Inside the base constructor this is the base's own update: only the common fields.
    if (source)
        SettingsRegion::update(*source);
    else
        m_name = SettingsRegion::genericName();
}

SettingsRegion::~SettingsRegion() = default;

// Relaxed order makes the flag itself free of data races but publishes nothing else: a thread that
// sees the new value may not rely on other fields written before it.
void SettingsRegion::setInvertsAlpha(bool invert)
{
    m_invertsAlpha.value.store(invert, std::memory_order_relaxed);
}

bool SettingsRegion::invertsAlpha() const
{
    return m_invertsAlpha.value.load(std::memory_order_relaxed);
}

void SettingsRegion::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool SettingsRegion::enabled() const
{
    return m_enabled;
}

void SettingsRegion::setBlendMode(SettingsRegion::eBlendMode mode)
{
    m_blendMode = mode;
}

SettingsRegion::eBlendMode SettingsRegion::blendMode() const
{
    return m_blendMode;
}

int SettingsRegion::revision() const
{
    return m_revision;
}

const char *SettingsRegion::regionText() const
{
    return "Global";
}

MString SettingsRegion::name() const
{
    return m_name;
}

void SettingsRegion::setName(const MString &name)
{
    m_name = name;
}

MString SettingsRegion::genericName() const
{
    return MString("SettingsRegion");
}

void SettingsRegion::savePrefs(int) const {}

void SettingsRegion::loadPrefs() {}

bool SettingsRegion::paintRegion(QPainter *, Settings *, int, int)
{
    return false;
}

bool SettingsRegion::alphaInTile(MImageTileAsset *, Settings *, int, int, int)
{
    return false;
}

bool SettingsRegion::alphaInTile(StackTile &, SettingsLayer *, const PipeSettings &)
{
    return false;
}

// SettingsLayer::update, Settings::diff and Settings::inverse log a null answer and leave the
// region out, so a kind that does not override this drops out of those changes.
SettingsRegion *SettingsRegion::duplicate() const
{
    return nullptr;
}

QGraphicsItem *SettingsRegion::createGraphicsItem(const AssetPtr<VersionAsset> &, const AssetPtr<SettingsAsset> &,
                                                  int, int, int, QGraphicsScene *, QGraphicsItem *)
{
    qFatal("SettingsRegion::createGraphicsItem");
    std::abort();
}

// Since update() is virtual, assigning through a base reference also copies what the kind's
// override copies.
SettingsRegion &SettingsRegion::operator=(const SettingsRegion &other)
{
    if (this != &other)
        update(other);
    return *this;
}

// Overwrites the id, position and inversion of the target too. SettingsLayer::update therefore
// compares kinds and positions before the call and sets the layer's inversion after it.
void SettingsRegion::update(const SettingsRegion &other)
{
    m_type = other.m_type;
    m_regionID = other.m_regionID;
    m_regionPos = other.m_regionPos;
    m_name = other.m_name;
    m_invertsAlpha = other.m_invertsAlpha;
    m_enabled = other.m_enabled;
    m_blendMode = other.m_blendMode;
    m_revision = other.m_revision;
}

// ---------------------------------------------------------------------------------------------
// Kinds

SettingsRegion::Maker SettingsRegion::registerKind(const QString &typeText, Maker maker)
{
    KindRegistry &registry = kinds();
    QMutexLocker lock(&registry.mutex);
    // Folded to lower case here and in makeKind(), so a maker registered as "Circular" is also
    // found as "CIRCULAR".
    const QString key = typeText.toLower();
    const Maker previous = registry.makers.value(key, nullptr);
    if (maker)
        registry.makers.insert(key, maker);
    else
        registry.makers.remove(key);
    return previous;
}

SettingsRegion *SettingsRegion::makeKind(const QString &typeText)
{
    KindRegistry &registry = kinds();
    // The maker is fetched under the lock but called after its release: the mutex is not
    // recursive, and a maker that used the registry itself would otherwise deadlock.
    Maker maker = nullptr;
    {
        QMutexLocker lock(&registry.mutex);
        maker = registry.makers.value(typeText.toLower(), nullptr);
    }
    return maker ? maker() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// XMP

bool SettingsRegion::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    // The meta object is a handle, so the by-value copy still writes into the caller's packet.
    // After an error midway, the fields already set stay there.
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        // With the path "mib:settings/", the id is written at "mib:settings/mreg:regionid".
        const QString field = itemPath + QLatin1String("mreg:");
        setText(meta, ns, field + QLatin1String("regionVersion"), QString::number(xmpVersion()));
        setText(meta, ns, field + QLatin1String("type"), QString::fromLatin1(regionText()));
        setText(meta, ns, field + QLatin1String("regionid"), QString::number(m_regionID));
        setText(meta, ns, field + QLatin1String("regionpos"), QString::number(m_regionPos));
        setText(meta, ns, field + QLatin1String("name"), m_name.qstring());
        meta.SetProperty_Bool(ns.constData(), utf8(field + QLatin1String("enabled")).constData(), m_enabled);
        meta.SetProperty_Int(ns.constData(), utf8(field + QLatin1String("blendMode")).constData(), int(m_blendMode));
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("SettingsRegion::saveXMP", e);
    } catch (...) {
        qDebug("SettingsRegion::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool SettingsRegion::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    try {
        const QString prefix = registeredPrefix(kXMP_NS_Regions);
        if (prefix.isEmpty()) {
            qDebug("SettingsRegion::loadXMP: the region namespace is not registered");
            return false;
        }
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + prefix;
        // A missing id or position turns the answer to false but does not stop the reading, so the
        // remaining fields are still taken.
        bool result = true;

        // Shared by the three reads below; a member changes only when its own read succeeds, so a
        // missing version leaves the revision as it was.
        int number = 0;
        if (getInt(meta, ns, field + QLatin1String("regionVersion"), number))
            m_revision = number;
        if (getInt(meta, ns, field + QLatin1String("regionid"), number))
            m_regionID = number;
        else
            result = false;
        if (getInt(meta, ns, field + QLatin1String("regionpos"), number))
            m_regionPos = number;
        else
            result = false;

        // The fallback name needs the position, which is why it is read first: position 3 gives
        // the generic name followed by " 3". genericName() is virtual, so the kind's own name is
        // used.
        QString text;
        if (getText(meta, ns, field + QLatin1String("name"), text))
            m_name = text;
        else
            m_name = genericName().qstring() + u' ' + QString::number(m_regionPos);

        bool flag = true;
        if (getBool(meta, ns, field + QLatin1String("enabled"), flag))
            m_enabled = flag;

        // Starts as additive, so the result of the read can be ignored when the field is absent.
        // It stays a plain int until checked: a stored 7 is logged and becomes 0 before the cast
        // to the enum.
        int mode = Additive;
        getInt(meta, ns, field + QLatin1String("blendMode"), mode);
        if (mode != Additive && mode != Subtractive) {
            // The mask code knows only these two modes.
            qDebug("SettingsRegion::loadXMP: unknown blend mode %d read as additive", mode);
            mode = Additive;
        }
        // Clone regions copy pixels; they are never subtracted from the mask.
        if (dynamic_cast<const ICloneRegion *>(this))
            mode = Additive;
        m_blendMode = eBlendMode(mode);
        return result;
    } catch (const XMP_Error &e) {
        logXmpError("SettingsRegion::loadXMP", e);
    } catch (...) {
        qDebug("SettingsRegion::loadXMP:  Unknown XMP Error.");
    }
    return false;
}

QString SettingsRegion::writePacket()
{
    try {
        SXMPMeta meta;
        registerXMP(meta);
        // Nothing is serialised after a failed save, so a partly filled packet never reaches the
        // caller.
        if (!saveXMP(meta, QStringLiteral("mib:settings/"), QString::fromLatin1(kXMP_NS_TopLevel)))
            return QString();
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        return text;
    } catch (const XMP_Error &e) {
        logXmpError("SettingsRegion::toString", e);
    }
    return QString();
}

// Loads into this region in place. A parse error throws before any field is touched, but a false
// answer from loadXMP() can leave some fields already replaced.
bool SettingsRegion::readPacket(const QString &text)
{
    try {
        SXMPMeta meta;
        registerXMP(meta);
        const QByteArray bytes = text.toUtf8();
        // The length counts UTF-8 bytes, not characters: "é" is one QChar but two bytes, so
        // text.size() would cut the packet short.
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        return loadXMP(meta, QStringLiteral("mib:settings/"), QString::fromLatin1(kXMP_NS_TopLevel));
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(e.GetID()).arg(QString::fromUtf8(e.GetErrMsg()));
    }
    return false;
}
