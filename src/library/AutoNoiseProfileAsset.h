#pragma once

#include "MString.h"
#include "MasterChildAsset.h"

#include <QByteArray>
#include <QList>

class StackTile;
struct NoiseProfileContainer;

// The noise profile an image master builds of its own image at one mip level, for noise
// reduction without a profile file and for writing profile containers. A child of the master in
// the lightweight asset allocator: building it reads the whole image, so it stays while someone
// holds the master.
//
// The image is what the noise step would denoise: the tiles ahead of the "Quietrix" step of the
// uncropped tile stack at the asset's mip level of the master's first version. The noise library
// (QxBuildProfile2) samples them, as a chart or as a plain image. Without the library, a version
// or a built profile the run ends with error 1 and one log line.
//
// The asset mutex guards the chart flag, the name and the profile; the library runs without it.
class AutoNoiseProfileAsset : public MasterChildAsset
{
public:
    AutoNoiseProfileAsset(const AssetPtr<ImageMasterAsset> &master, int mip);
    ~AutoNoiseProfileAsset() override;

    TMResource *resource() const override;
    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    void purge() override;

    int mip() const { return m_mip; }
    // Set before the run. A changed chart flag, or a new name where there was one, drops what
    // was built, so the next wait builds again.
    void setIsChart(bool chart);
    void setName(const MString &name);
    bool isChart();
    MString name();

    // Copies the built stream into the record's level of this asset's mip level (an older
    // stream there goes); false, and the record unchanged, when nothing is built.
    bool getProfile(NoiseProfileContainer &record);
    // The built stream; empty before the run.
    QByteArray profile();

private:
    void resetLocked();

    const int m_mip;
    bool m_chart = false;
    MString m_name;
    QByteArray m_profile;
    bool m_built = false;
    // The run's own: the tiles it reads, kept across its waits.
    QList<AssetPtr<StackTile>> m_tiles;
};
