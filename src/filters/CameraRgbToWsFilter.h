#pragma once

#include "PipeFilter.h"

#include <QSharedPointer>

#include <cstdint>

class ICCProfile;
class MImage;
struct FMatrixType;

// Converts a tile from the source's colour space (its input profile) into the working space
// "Lumora Linear RGB.icc", in place, ending on a 0 .. 65535 scale. Two instances sit in the main
// pipeline: Raw ("CameraRgbToWorkingspace_Raw", camera raw files, after fill light) and Rendered
// ("CameraRgbToWorkingspace_Rendered", JPEG and TIFF files, right after pre-scaling).
//
// A linear matrix profile (gamma 0.9 .. 1.1, not ERIMM) converts by its 3 x 3 matrix with the
// camera's tone table and exposure bias (matrixLinearRgbToRgb_P16); any other profile by an ICC
// transform (runLegacy). A raw tile that cannot be converted (no input profile, or the working
// space does not load) is still brought to white 65535 by the identity matrix, since later steps
// take this step's white; the failure is logged once per version.
class CameraRgbToWsFilter : public PipeFilter
{
public:
    enum eType : int { Raw = 0, Rendered = 1 };
    explicit CameraRgbToWsFilter(eType type);

    QString name() const override;
    // Rendered: JPEG and TIFF files; any other type: raw files; and option "colormode" is not
    // stored as 0. MError 1001/1002 without main layer or option list.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    quint16 whitePoint(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
    // The ICC path: raw samples scaled by 4 first, then [source, working space], or for an ERIMM
    // source [source, look 4] into Lab and ["zovid.icm", working space]. MError 1008 "Missing ICC
    // transform" without a transform, 1007 when applying it fails.
    void runLegacy(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                   QSharedPointer<ICCProfile> source) const;

    // Whether the profile converts by its matrix: not ERIMM, matrix-only, with colour parameters
    // whose gamma lies in 0.9 .. 1.1.
    static bool takesMatrixPath(ICCProfile &profile);
    // The source's linear RGB to the destination's, times 2^bias (each coefficient widened to
    // double and rounded back).
    static void conversionMatrix(FMatrixType &matrix, ICCProfile &source, ICCProfile &destination, double bias);

    eType type() const { return m_type; }

protected:
    // What the matrix path converts by: the matrix into the working space (with the exposure bias
    // outside the profiler mode) and the camera's tone table (null in the profiler mode or without
    // one). False when the working space does not load.
    bool matrixPathInputs(const PipeSettings &pipe, ICCProfile &source, FMatrixType &matrix,
                          const uint16_t *&toneTable) const;

private:
    // The raw tile that cannot be converted, scaled from 16383 to 65535.
    void scaleToWhite(const PipeSettings &pipe, StackTile &tile, const char *why) const;

    eType m_type;
};
