// The distortion coefficients of a lens at a focal length, and the constant terms that keep a
// corrected image free of blank edges. All arithmetic is in 32-bit floats, as the coefficients
// are stored.

#include "LensDB.h"

#include <QCoreApplication>

#include <cmath>

int LensDB::getCoefficients(const MString &menuMake, const MString &menuModel, const MString &lensName,
                            const float &focal, Coefficients_tag &result, bool &calibrated) const
{
    calibrated = false;
    // getCamera refuses the placeholders and empty names.
    const std::unique_ptr<CameraNode_tag> camera = getCamera(menuMake, menuModel);
    if (!camera)
        return -1;
    // "Lens" is the choice's placeholder for no lens chosen: nothing to look up, and nothing
    // worth a line in the log either.
    const QString name = lensName.qstring();
    if (name.isEmpty() || name == QLatin1String("Lens") || name == QCoreApplication::translate("QObject", "Lens"))
        return -1;
    const std::unique_ptr<LensNode_tag> lens = getLens(camera.get(), lensName);
    if (!lens) {
        qDebug("LensDB::getCoefficients() - Couldn't find lens %s", lensName.qstring().toLocal8Bit().constData());
        return -1;
    }
    calibrated = lens->calibrated;
    return getCoefficients(lens.get(), camera->multiplier, focal, result);
}

int LensDB::getCoefficients(const LensNode_tag *lens, const float &cameraMultiplier, const float &focal,
                            Coefficients_tag &result)
{
    if (!lens)
        return -1;
    // A lens without rows has its minimum above its maximum and fails here.
    if (focal > lens->maxFocal * 1.1f || focal < lens->minFocal * 0.9f)
        return -1;
    const float clamped = std::min(std::max(focal, lens->minFocal), lens->maxFocal);

    const QList<Coefficients_tag> &rows = lens->calAbc;
    qsizetype upper = 0;
    while (upper < rows.size() && !(rows[upper].focal >= clamped))
        ++upper;
    if (upper == rows.size())
        return -1;

    Coefficients_tag value = result;
    const Coefficients_tag &high = rows[upper];
    // Stored rows ascend, so a row below the clamped focal length exists whenever the one found
    // is above it; an entry made elsewhere without one gets the row found.
    if (high.focal == clamped || rows.size() == 1 || upper == 0) {
        value = high;
    } else {
        const Coefficients_tag &low = rows[upper - 1];
        const float t = (clamped - low.focal) / (high.focal - low.focal);
        value.a = low.a + (high.a - low.a) * t;
        value.b = low.b + (high.b - low.b) * t;
        value.c = low.c + (high.c - low.c) * t;
    }

    // Radii are in units of the sensor's half shorter side, so coefficients calibrated on
    // another sensor size scale with the ratio of the multipliers.
    if (lens->multiplier != cameraMultiplier) {
        const float r = lens->multiplier / cameraMultiplier;
        value.a *= r * r * r;
        value.b *= r * r;
        value.c *= r;
    }
    result = value;
    return 0;
}

void LensDB::calcResizeRadius(warpCoeff_tag &coefficients, const int &width, const int &height)
{
    const float longer = float(std::max(width, height));
    const float shorter = float(std::min(width, height));
    const float aspect = longer / shorter;
    const float corner = std::sqrt(aspect * aspect + 1.0f);

    const float a = float(coefficients.a);
    const float b = float(coefficients.b);
    const float c = float(coefficients.c);
    const auto p = [&](float r) { return ((a * r + b) * r + c) * r; };

    // The largest value of p on [1, corner] is at an end or at a stationary point inside.
    float candidates[3] = {corner, 0.0f, 0.0f};
    int count = 1;
    if (a != 0.0f) {
        const float discriminant = b * b - 3.0f * a * c;
        if (discriminant >= 0.0f) {
            const float s = std::sqrt(discriminant);
            candidates[count++] = (-b + s) / (3.0f * a);
            candidates[count++] = (-b - s) / (3.0f * a);
        }
    } else if (b != 0.0f) {
        candidates[count++] = -c / (2.0f * b);
    }

    float largest = a + b + c;
    for (int i = 0; i < count; ++i) {
        const float r = candidates[i];
        if (r < 1.0f || r > corner)
            continue;
        const float value = p(r);
        if (value > largest)
            largest = value;
    }
    const double d = 1.0 - double(largest);
    coefficients.dRed = d;
    coefficients.dGreen = d;
    coefficients.dBlue = d;
}
