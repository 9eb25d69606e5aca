// The DNG directory walk on outside bytes: IFD0's chain and its SubIFDs, the raw image's
// segments, colour filter, areas and levels, the preview, and the camera profile made from
// whatever colour matrix, calibration and analog balance the file holds. It never throws; a crash, an overflow, a huge
// allocation or a hang is a finding.
#include "FuzzSupport.h"
#include "DngMatrixProfile.h"
#include "DngStructure.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const DngStructure dng(device);
    (void)dng.isBayer();
    (void)dngMatrixProfile(dngCalibratedMatrix(dng.colorMatrix1, dng.cameraCalibration1, dng.analogBalance),
                           dng.illuminant1, dng.uniqueCameraModel);
    (void)dngMatrixProfile(dngCalibratedMatrix(dng.colorMatrix2, dng.cameraCalibration2, dng.analogBalance),
                           dng.illuminant2, dng.uniqueCameraModel);
    return 0;
}
