#pragma once

#include "CircularSettingsRegion.h"

#include <QPointF>

// A circle of the heal and clone layer: the target is the circle, the source the same circle
// moved by the offset (full-size pixels, never scaled for mip levels). In mode 0 the source is
// copied into the target, in mode 1 the target is healed from it. New circles take their radii
// and mode from "regions/CircleClone" in the settings store.
class CircularCloneRegion : public CircularSettingsRegion, public ICloneRegion
{
    Q_OBJECT

public:
    static constexpr QPoint kDefaultOffset{50, 50};

    // Type 9, offset (50, 50), mode 0, radii 25 and 45.
    CircularCloneRegion();
    // The circle, offset and mode of the source; no drag in progress.
    explicit CircularCloneRegion(const CircularCloneRegion *source);

    // The circle's record, then the clone part; the answer is the clone part's.
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    // 0 stores the radii, 1 the composition mode.
    void savePrefs(int which) const override;
    // Radii (25, 45) and mode (0) as stored, without the circle's checks.
    void loadPrefs() override;
    const char *regionText() const override;
    MString genericName() const override;
    QGraphicsItem *createGraphicsItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                      int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                                      QGraphicsItem *parent) override;
    SettingsRegion *duplicate() const override;
    void update(const SettingsRegion &other) override;
    // The circle, offset and mode.
    bool operator==(const SettingsRegion &other) const override;

    // --- ICloneRegion ---
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    ICloneRegion::eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(ICloneRegion::eCompositionMode mode) override { m_mode = mode; }
    // In heal mode nothing moves.
    void swapOffset() override;

private:
    QPoint m_offset = kDefaultOffset;
    QPointF m_dragAnchor;
    ICloneRegion::eCompositionMode m_mode = ICloneRegion::eDefaultComposition;
};
