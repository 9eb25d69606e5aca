#pragma once

#include "MString.h"
#include "PipeFilter.h"

#include <QByteArray>
#include <QSharedPointer>

#include <lcms2_plugin.h>

#include <vector>

class CameraReader;
class ICCProfile;
class MImage;

// Camera or file RGB to 16-bit Lab (ICC version 2 encoding: L x 652.8, (a + 128) x 256,
// (b + 128) x 256) through colour management, in place. Rendered sources go from their embedded
// or default profile, raw sources from their input profile (through a look for ERIMM profiles,
// by the profile's own matrix for matrix-only ones). The fixed-profile chain and the built-in
// camera matrix are carried for callers that want them; run never picks them.
class CMRgbToLabFilter : public PipeFilter
{
public:
    CMRgbToLabFilter();

    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    void doRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    void doRawRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // The chain through the reader's tone-curve profiles ("tonechange") or its own profile.
    void doRawRgbToLabGhetto(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // The built-in camera matrix (one camera) and the filter's own arithmetic.
    void dcrawRgbToLab(StackTile &tile) const;
    // The input profile's own matrix through the shared conversion kernels. True on failure
    // (no input profile or no colour parameters, logged), the tile unchanged.
    bool doMatrixRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // Linear RGB through matrix (RGB to XYZ) relative to white, over the tile's active area and
    // its padding, with the filter's companding table. Nothing without a tile image.
    void matrixRgbToLab(const cmsCIEXYZ &white, const cmsMAT3 &matrix, StackTile &tile) const;

    // The tone-curve index of a "tonechange" reading: 0 is the default curve 4, n is curve n - 1,
    // anything outside 0..6 is 4.
    static int toneIndex(int toneChange);

    // The profile that describes the version's source pixels: the custom input profile when it
    // is switched on and loads, else the camera's (raw files) or the file's own (others). Null
    // when none loads. MError 1001/1002 without main layer or option list.
    static QSharedPointer<ICCProfile> getInputProfile(const ProcessingSettings &settings, const PipeSettings &pipe);
    // A reader's camera profile of a variant: its name, and the reader's profile bytes when the
    // reader carries that very profile (a DNG's colour-matrix profile, made in memory).
    struct CameraProfileSource
    {
        MString name;
        QByteArray bytes;
    };
    // Read under the reader's lock.
    static CameraProfileSource cameraProfileSource(CameraReader &reader, int variant);
    // From the bytes when there are some (cached under the name and their digest), else by name
    // from the cache or its file; null for an empty name or a profile that does not load.
    static QSharedPointer<ICCProfile> loadCameraProfile(const CameraProfileSource &source);
    // The reader's embedded or named profile, else its default profile; null when none loads.
    static QSharedPointer<ICCProfile> getEmbeddedProfile(const PipeSettings &pipe);
    // The look profile's file name for a look index; flag is false only for the Lab look (9).
    static MString lookProfile(int look, bool &flag);

private:
    // f(t) of CIE L*a*b* at t = i / 65535.
    std::vector<float> m_labTable;
};

// dcraw's conversion of a camera matrix (XYZ to camera, rows per colour) into camera to linear
// sRGB with rows normalised to white; the fourth column of rgb_cam is left as it was.
void cam_xyz_coeff(const double (*cam_xyz)[3], double (*rgb_cam)[4]);
// The Moore-Penrose pseudoinverse of a size x 3 matrix by the normal equations.
void pseudoinverse(double (*in)[3], double (*out)[3], int size);
