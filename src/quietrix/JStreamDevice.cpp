/*
 * Builds all-or-throw transfers on a device's single ones, which may be short; a count of zero
 * returns without touching the device.
 */
#include "JStreamDevice.h"

#include "JEx.h"
#include "QtlessString.h"

JStreamDevice::~JStreamDevice() = default;

void JStreamDevice::writeExactly(const void *data, unsigned n)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const unsigned done = writeAtMost(bytes, n);
        // Zero progress has to leave the loop, since n would otherwise never shrink.
        if (done == 0)
            throw JEx(qtless::QObject::tr("Unexpected end of output"));
        bytes += done;
        n -= done;
    }
}

void JStreamDevice::readExactly(void *data, unsigned n)
{
    auto *bytes = static_cast<unsigned char *>(data);
    while (n > 0) {
        const unsigned done = readAtMost(bytes, n);
        if (done == 0)
            throw JEx(qtless::QObject::tr("Unexpected end of input"));
        bytes += done;
        n -= done;
    }
}
