#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "ExposureTable.h"

#include <atomic>

class VersionAsset;

// Everything an exposure table is built from: the layer's exposure (EV), highlight recovery,
// contrast and black point (each 0 when the layer's own list does not hold it), the camera
// reader's highlight values and whether the source is a camera raw file.
struct ExposureLutInputs {
    double exposure = 0.0;
    int highlightRecovery = 0;
    int contrast = 0;
    double blackPoint = 0.0;
    int hiPin = 0;
    int highTop = 0;
    int highDelta = 0;
    bool autohr = false;
    bool raw = false;

    static ExposureLutInputs of(const SettingsLayer &layer, const CameraReader &reader, bool raw);
    // Doubles compare by their bits, so a value that is not a number equals itself and a table
    // built from one is reused like any other.
    bool operator==(const ExposureLutInputs &other) const;
};

// The exposure lookup table of one settings layer and camera reader, a child of the version
// (VersionAsset::exposureLut keeps one per layer position). It records its inputs when made and
// computes the table when run; a different input makes the version replace it.
//
// The table maps each 16-bit sample through, in this order, highlight recovery (raw files), the
// exposure gain, the black point and contrast, each stage clamped to 0..65535. White is 16383
// for raw files and 65535 otherwise.
class ExposureLutAsset : public Asset, public ExposureTable
{
public:
    static constexpr int kEntries = 65536;

    // The layer, its option list and the reader must not be null (asserted).
    ExposureLutAsset(const SettingsLayer *layer, const CameraReader *reader, bool raw,
                     const AssetPtr<VersionAsset> &version);
    ~ExposureLutAsset() override;

    const uint16_t *lut() const override;
    bool isIdentical(const SettingsLayer *layer, const CameraReader *reader, bool raw) const override;
    // Builds the table.
    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    // Drops the table; the next wait builds it again.
    void purge() override;

    const ExposureLutInputs &inputs() const { return m_inputs; }

    // The table of these inputs into lut (kEntries entries).
    static void buildLut(const ExposureLutInputs &inputs, uint16_t *lut);

private:
    const ExposureLutInputs m_inputs;
    // Owned; published whole by run, dropped by purge, which runs only while nobody uses the
    // asset, so a user's table stays while it reads.
    std::atomic<uint16_t *> m_lut{nullptr};
};
