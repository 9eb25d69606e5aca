#pragma once

#include <QByteArray>
#include <QList>

#include <map>

// The records of the lens profile database. Texts read from the profile files stay the bytes of
// the file; the lookups turn them into Qt strings as Latin-1.

// One calibration row of a lens (focal length in millimetres and the coefficients of
// p(r) = a·r³ + b·r² + c·r), and the result of a coefficient lookup.
struct Coefficients_tag
{
    float focal = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// The coefficients the distortion filter works with: a, b and c, and the constant term of each
// colour channel that completes the polynomial.
struct warpCoeff_tag
{
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double dRed = 1.0;
    double dGreen = 1.0;
    double dBlue = 1.0;
};

// One lens profile. Stored lenses have a group, are not skipped, and hold their calibration rows
// in ascending focal order with minFocal and maxFocal the first and last row's focal length.
struct LensNode_tag
{
    QList<Coefficients_tag> calAbc;
    QByteArray group;       // a lens is found through the groups its cameras list
    QByteArray menuLens;    // the name shown to the user; "standard" marks a camera's fallback lens
    float converterFactor = 1.0f;
    qint32 converterDetected = 0; // non-zero: focal lengths stand as they are (factor applied)
    float multiplier = 1.0f;      // the focal-length multiplier the lens was calibrated for
    float minFocal = 10000.0f;
    float maxFocal = 0.0f;
    float aperture = 0.0f; // the widest aperture as an f-number
    bool skip = false;
    bool calibrated = true;
};

// One camera. Stored cameras have a menu make, a menu model and at least one group.
struct CameraNode_tag
{
    QList<QByteArray> groups; // lens groups that fit the camera, in file order
    QByteArray menuMake;
    QByteArray menuModel;
    float multiplier = 1.0f;
    bool skip = false;
};

// Lens entries by group, bytewise; entries of one group keep the order in which they were stored
// (std::multimap inserts at the end of a run of equal keys).
using LensMap = std::multimap<QByteArray, LensNode_tag>;

// True when the two texts are equal once white space is removed at both ends, letter case
// ignored (ASCII letters). A null text counts as empty.
bool strMatches(const char *a, const char *b);
bool strMatches(const QByteArray &a, const char *b);
bool strMatches(const QByteArray &a, const QByteArray &b);
