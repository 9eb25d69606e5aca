#pragma once

#include "SettingsRegion.h"

#include <QObject>
#include <QPoint>

class QRect;

// A disc: full effect inside the inner radius, fading linearly to nothing at the outer one. The
// centre and radii are pixels of the full-size image. The circular heal and clone kind derives
// from it.
//
// The live region is changed in place only by its editing item on the GUI thread; every committed
// edit replaces it by a changed copy. Pipeline workers only read it while they render its mask.
class CircularSettingsRegion : public QObject, public SettingsRegion
{
    Q_OBJECT

public:
    // Centre and radii read from XMP, catalog text or the preferences are kept within this, so
    // that the disc's rectangle and the distances stay in range.
    static constexpr int kMaxCoordinate = 131070;
    // The smallest inner radius, that of the size slider's end (a diameter of 5), and the
    // narrowest fall-off band, the feather slider's.
    static constexpr int kMinInnerRadius = 2;
    static constexpr int kMinBand = 2;

    // Type 2, centre (0, 0), both radii 0, revision 1.
    CircularSettingsRegion();
    // The source's common fields, centre, radii and type (a clone kind's copy keeps its type).
    explicit CircularSettingsRegion(const CircularSettingsRegion *source);
    // Tells the items that point at it first.
    ~CircularSettingsRegion() override;

    QPoint point() const { return m_centre; }
    void setPoint(QPoint centre) { m_centre = centre; }
    int radius1() const { return m_radius1; }
    int radius2() const { return m_radius2; }
    // Unchecked; the outer radius is not moved.
    void setRad1(int radius) { m_radius1 = radius; }
    // At least the inner radius + 2, so the fall-off band is never empty.
    void setRad2(int radius);

    void applyTransform(const QTransform &transform) override;
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    // Radii read from outside kept as the controls keep them: the inner at least kMinInnerRadius,
    // the outer at least kMinBand beyond it.
    void keepRadiiInRange();
    // The radii under "regions/" + regionText(); only which == 0 writes.
    void savePrefs(int which) const override;
    void loadPrefs() override;
    QString toString() override;
    bool fromString(QString text) override;
    const char *regionText() const override;
    MString genericName() const override;

    // The mask (CircularRegionMask.cpp).
    TMReturnStatus renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool invert,
                               SettingsLayer *layer) override;
    bool alphaInTile(MImageTileAsset *tile, Settings *settings, int layerId, int unused, int mip) override;
    bool alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe) override;

    // The inner circle in red.
    bool paintRegion(QPainter *painter, Settings *settings, int a, int b) override;
    // Through RegionServices; null until the window layer provides the kind's item.
    QGraphicsItem *createGraphicsItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                      int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                                      QGraphicsItem *parent) override;
    SettingsRegion *duplicate() const override;
    using SettingsRegion::operator=;
    void update(const SettingsRegion &other) override;
    int xmpVersion() const override;
    // Same centre, radii and type; name, flags and blend mode do not count.
    bool operator==(const SettingsRegion &other) const override;

signals:
    void deleted();

protected:
    // For remembered radii that are kept as they were stored.
    void setRad2Unchecked(int radius) { m_radius2 = radius; }

private:
    QPoint m_centre;
    int m_radius1 = 0;
    int m_radius2 = 0;
};

// Whether some pixel of the rectangle lies nearer to the centre than the radius (strictly). The
// rectangle is moved in place by minus the centre.
bool Check_Intersect(QRect *rect, QPoint *centre, int radius);
