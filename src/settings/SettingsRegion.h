#pragma once

#include "MString.h"

#include <QPoint>
#include <QString>

#include <atomic>

class ICloneRegion;
class MImage;
class MImageTileAsset;
class PipeSettings;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class QTransform;
class Settings;
class SettingsAsset;
class SettingsLayer;
class StackTile;
class TMReturnStatus;
class VersionAsset;
class XQString;
template <class T> class AssetPtr;
template <class tStringObj> class TXMPMeta;

// The common base of settings layers and regions.
class ILayer
{
public:
    virtual ~ILayer();
};

// A region limits the adjustments of a settings layer to part of the image. This base holds
// what every kind shares (kind, id, position, name, mask inversion, enabled flag, blend mode and
// the region-format revision it was read with) and writes and reads those fields in XMP; the
// kinds of the local adjustment regions add their shape, its XMP fields and the mask rendering.
//
// A region belongs to one layer, which keys it by id and by position; setting the id or the
// position here does not re-key the layer. Regions are plain data and follow the locking of
// their settings.
class SettingsRegion : public ILayer
{
public:
    enum RegionType : int {
        Circular = 2,
        Polygon = 3,
        Bezier = 5,
        Brush = 6,
        PolygonClone = 7,
        BezierClone = 8,
        CircleClone = 9,
    };
    // How the region's area combines with the other regions of its layer.
    enum eBlendMode : int {
        Additive = 0,
        Subtractive = 1,
    };

    ~SettingsRegion() override;

    virtual void setInvertsAlpha(bool invert);
    virtual bool invertsAlpha() const;
    virtual void setEnabled(bool enabled);
    virtual bool enabled() const;
    virtual void setBlendMode(SettingsRegion::eBlendMode mode);
    virtual SettingsRegion::eBlendMode blendMode() const;
    // The region-format version the region was read with from XMP; -1 for one made in memory.
    virtual int revision() const;
    // The kind's type text, written as the region's type in XMP; "Global" for the base.
    virtual const char *regionText() const;
    virtual MString name() const;
    virtual void setName(const MString &name);
    // The name a region of the kind gets by default; "SettingsRegion" for the base.
    virtual MString genericName() const;

    // The shared fields at the item path (which ends in "/") in the schema of the path's first
    // step. Kinds call these first and then write or read their own fields under the same path.
    // Saving answers false after a toolkit error; loading also when the region id or position is
    // missing (the other fields keep their defaults). Toolkit errors are logged, never thrown.
    virtual bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);
    virtual bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);

    // The kind's default shape values in the program settings; nothing in the base.
    virtual void savePrefs(int which) const;
    virtual void loadPrefs();

    // The kind's region-format version, written as "mreg:regionVersion".
    virtual int xmpVersion() const = 0;
    // The region alone as a compact XMP packet, and back (see writePacket/readPacket).
    virtual QString toString() = 0;
    virtual bool fromString(QString text) = 0;

    // Drawing and mask rendering. The base paints nothing and reaches into no tile.
    virtual bool paintRegion(QPainter *painter, Settings *settings, int a, int b);
    // Renders the region's alpha mask for one stack tile into the image; may ask the scheduler
    // to wait.
    virtual TMReturnStatus renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe,
                                       bool firstRegion, SettingsLayer *layer) = 0;
    virtual bool alphaInTile(MImageTileAsset *tile, Settings *settings, int a, int b, int c);
    virtual bool alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe);

    // A new deep copy of the same kind, with the same id and position; null for the base.
    virtual SettingsRegion *duplicate() const;

    // The item that shows and edits the region in the viewer. Every kind provides it; the base
    // body is a programming error and stops the program.
    virtual QGraphicsItem *createGraphicsItem(const AssetPtr<VersionAsset> &version,
                                              const AssetPtr<SettingsAsset> &settings, int layerId,
                                              int a, int b, QGraphicsScene *scene,
                                              QGraphicsItem *parent);

    // Takes the other region's contents through the virtual update.
    SettingsRegion &operator=(const SettingsRegion &other);
    // Copies kind, id, position, name, mask inversion, enabled flag, blend mode and revision;
    // kinds copy their own state after calling it.
    virtual void update(const SettingsRegion &other);
    // Same kind and same shape.
    virtual bool operator==(const SettingsRegion &other) const = 0;
    // Maps the region's geometry through the transform.
    virtual void applyTransform(const QTransform &transform) = 0;

    SettingsRegion::RegionType type() const { return m_type; }
    void setType(SettingsRegion::RegionType type) { m_type = type; }
    int regionID() const { return m_regionID; }
    void setRegionID(int id) { m_regionID = id; }
    int regionPos() const { return m_regionPos; }
    void setRegionPos(int position) { m_regionPos = position; }

    // The kinds the settings readers can create, by type text. The local adjustment regions
    // register each kind under the text its regionText() answers ("Circular", "Bezier",
    // "Polygon", "Brush", "PolygonClone", "BezierClone", "CircleClone"); matching ignores letter
    // case. registerKind answers the maker it replaces (null when none); a null maker removes
    // the kind. makeKind answers a new region of the kind in its default state, or null for a
    // text no kind is registered under. Any thread may call them.
    using Maker = SettingsRegion *(*)();
    static Maker registerKind(const QString &typeText, Maker maker);
    static SettingsRegion *makeKind(const QString &typeText);

protected:
    // Sets the kind and the defaults: no id or position, named "SettingsRegion", enabled, not
    // inverted, additive, revision -1. A kind that wants another default name sets it itself.
    explicit SettingsRegion(SettingsRegion::RegionType type);
    // An empty base that takes the common fields of the source (none from a null source).
    explicit SettingsRegion(const SettingsRegion *source);
    SettingsRegion(const SettingsRegion &) = default;

    // The region written with saveXMP under "mib:settings/" into a new packet, serialised
    // compactly without the packet wrapper; the empty text when it cannot be written. And the
    // reverse with loadXMP: false, after a debug line, when the text does not parse or the
    // region cannot be read from it. Kinds implement toString() and fromString() with them.
    QString writePacket();
    bool readPacket(const QString &text);

    void setRevision(int revision) { m_revision = revision; }

private:
    RegionType m_type;
    int m_regionID = -1;
    int m_regionPos = -1;
    MString m_name;
    // Every worker that renders the region writes the flag from its layer's option, the same
    // value at once: an atomic without ordering, which copies take the value of.
    struct RelaxedFlag {
        std::atomic<bool> value{false};
        RelaxedFlag() = default;
        RelaxedFlag(const RelaxedFlag &other) : value(other.value.load(std::memory_order_relaxed)) {}
        RelaxedFlag &operator=(const RelaxedFlag &other)
        {
            value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    };
    RelaxedFlag m_invertsAlpha;
    bool m_enabled = true;
    eBlendMode m_blendMode = Additive;
    int m_revision = -1;
};

// The heal-and-clone kinds: a region whose content comes from a source area at an offset.
class ICloneRegion
{
public:
    // Stored as the integer: 0 copies the source into the target (every kind's default), 1
    // heals the target from it (and swapOffset() then leaves the region as it is).
    enum eCompositionMode : int {
        eDefaultComposition = 0,
        eHeal = 1,
    };

    virtual ~ICloneRegion();
    // From the region to its source area.
    virtual QPoint offset() const = 0;
    virtual void setOffset(QPoint offset) = 0;
    virtual ICloneRegion::eCompositionMode compositionMode() const = 0;
    virtual void setCompositionMode(ICloneRegion::eCompositionMode mode) = 0;
    // Exchanges source and target: moves the region by its offset and negates the offset.
    virtual void swapOffset() = 0;
};

// Regions whose mask is cached under an identity (the shape kinds) implement this, so that a
// layer can have every such mask rendered again.
class IRegionMaskCache
{
public:
    virtual ~IRegionMaskCache();
    virtual void resetCacheID() = 0;
};
