#pragma once

#include "LayerFilter.h"
#include "RgbToXyzMatrix.h"

#include <optional>

class CameraReader;
class ICCProfile;
class MImage;
class MString;
class OptionList;
class SettingsLayer;

// The white-balance step ("WhiteBalance"): multiplies red and blue by two gains and leaves green
// alone. For a camera raw file (camera RGB, 16383 nominal white) the gains come from a camera
// preset or from a colour temperature and tint through the camera's colour matrices; for a JPEG or TIFF
// (working-space RGB) only from a temperature and tint through the image's own profile. Results
// are limited to 65535, so raw samples keep their headroom.
//
// It works per settings layer: the main layer in place, a further layer from the tile's
// main-layer copy into the scratch image, blended through the layer's mask.
class WhiteBalanceFilter : public LayerFilter
{
public:
    struct Gains
    {
        float red = 1.0f;
        float blue = 1.0f;
    };

    // The options the step reads (section "White Balance"); absent ones take their defaults, and
    // a picked white of 0 counts as 1.
    struct Options
    {
        bool whiteAuto = false;
        int whiteType = 8;
        int lastType = 8;
        int red = 65384;
        int green = 65384;
        int blue = 65384;
    };

    QString name() const override;
    // The camera reader asset joins the prerequisites.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;

    // The per-layer operations of the layer filter.
    bool needsMainLayerCopy() const override { return true; }
    // True when the layer's own list holds a white-balance mode other than 8.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer) const override;
    // By file type: JPEG and TIFF through runWbRendered with the default profile "srgb.icm", raw
    // through runWbRaw; MError 1009 for any other type.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
    virtual void runWbRaw(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                          SettingsLayer *layer) const;
    virtual void runWbRendered(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                               SettingsLayer *layer, const MString &fallbackProfile) const;

    // --- The arithmetic, for the run and its tests

    static Options readOptions(const OptionList &options);
    // The layer's temperature and tint, from the main layer when the layer's list lacks them.
    static void temperatureAndTint(const ProcessingSettings &settings, const OptionList &options, int &kelvin,
                                   int &tint);
    // The gains of a raw layer, the reader's lock held by the caller; empty when the layer leaves
    // the tile unchanged. A temperature and tint (or a picked neutral's) give the camera's
    // multipliers of that light (CameraReader::multipliersFor) over the as-shot ones the samples
    // already carry.
    static std::optional<Gains> rawGains(CameraReader &reader, const Options &options, int kelvin, int tint);
    // The gains of a JPEG or TIFF layer through the given profile: ir / ig and ib / ig.
    static Gains renderedGains(ICCProfile &profile, int kelvin, int tint);
    // The illuminant of (temperature, tint) in the RGB of a matrix profile, times 65535 and
    // truncated: its white point and colorants give the RGB-to-XYZ matrix, whose inverse maps
    // the illuminant's XYZ (Y = 1).
    static std::array<int, 3> illuminantInProfileRgb(ICCProfile &profile, int kelvin, int tint);
    static std::array<int, 3> illuminantFromPrimaries(const ChromaticityXy &white, const ChromaticityXy &red,
                                                      const ChromaticityXy &green, const ChromaticityXy &blue,
                                                      int kelvin, int tint);
    // Red and blue times the gains (single precision, truncated, at most 65535); green copied;
    // every pixel of the padded area. The destination may be the source.
    static void applyGains(const MImage &source, MImage &destination, const Gains &gains);

private:
    // Applies the gains of a layer, or logs and leaves it when they are unusable.
    static void applyLayerGains(StackTile &tile, SettingsLayer *layer, const Gains &gains);
};
