#pragma once

#include "PipeFilter.h"

#include <QRect>

class OptionList;
struct warpCoeff_tag;

// The geometry step ("SpatialDistortion"): corrects radial lens distortion by a cubic of the
// normalised radius, lateral chromatic aberration by a scale of its own for the red and the blue
// plane, and rotates the image freely about its centre, all in one bilinear resampling pass.
// Rotation enlarges the image to the rotated frame's bounding box; samples without a source get a
// fill value (3507 for raw files, 32768 otherwise). The coefficients come from options; the lens
// database only rescales them so that the corrected image fills its frame.
//
// Output sample (X, Y) of plane p reads the source at centre + s(r) x R(-angle) x (offset from the
// output centre), where s = ((a r + b) r + c) r + d[p] and the centres are the middles of the pixel
// positions; a plane with s = 1 and no rotation is an exact copy, and a quarter turn moves every
// pixel whole. Positions are single precision, the polynomial double.
class SpatialDistortionFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    // The tiles of the step before that hold the tile's source positions, as far as the walk of
    // its border finds them; the run adds any it misses.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Whether a lens or CA correction is asked for with coefficients that do something. MError
    // 1002 for a null list.
    static bool isWarpOn(const OptionList *options);
    // The rotation in radians ("rotateangle", degrees); MError 1002 for a null list.
    static double rotateAngleRadians(const OptionList *options);
    static QTransform createTransform(double angle, const QSize &size);
    // The coefficients of the options for a source of the size.
    static warpCoeff_tag coefficients(const OptionList &options, const QSize &source);

    // The source positions (top-left of each 2 x 2 read) of the tile's padded area, inside the
    // source, for the lens pass and for rotation alone.
    QRect warpROI(const PipeSettings &pipe, StackTile &tile, const OptionList &options) const;
    QRect rotateROI(const PipeSettings &pipe, StackTile &tile, const OptionList &options) const;
    // The resampling pass over the tile's padded area; scale multiplies every plane's term.
    void radialWarp(const PipeSettings &pipe, StackTile &tile, warpCoeff_tag coefficients, float scale,
                    float angle) const;
};
