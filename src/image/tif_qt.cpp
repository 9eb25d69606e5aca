#include "tif_qt.h"

#include "MessageHandler.h"

#include <QIODevice>

#include <algorithm>

namespace {

// libtiff reports through the program's message handler from the moment the image layer is
// loaded, not only once the start-up has run: readers, tools and tests reach libtiff before it,
// and libtiff's own handlers write to stderr.
const bool g_tiffHandlersInstalled = [] {
    installTiffErrorHandler();
    return true;
}();

struct DeviceClient {
    QIODevice *device;
    qint64 base;
    bool owned;
};

DeviceClient *clientOf(thandle_t handle) { return static_cast<DeviceClient *>(handle); }

// The count read, 0 at the end or on a device error: libtiff adds the result to its byte count
// before checking it, so a -1 would make it clear memory in front of its buffer.
tmsize_t deviceRead(thandle_t handle, void *buf, tmsize_t size)
{
    return tmsize_t(std::max<qint64>(0, clientOf(handle)->device->read(static_cast<char *>(buf), qint64(size))));
}

tmsize_t deviceWrite(thandle_t handle, void *buf, tmsize_t size)
{
    return tmsize_t(clientOf(handle)->device->write(static_cast<const char *>(buf), qint64(size)));
}

toff_t deviceSeek(thandle_t handle, toff_t offset, int whence)
{
    if (offset == toff_t(-1))
        return toff_t(-1);
    DeviceClient *client = clientOf(handle);
    QIODevice *device = client->device;
    const qint64 signedOffset = qint64(offset);
    qint64 target;
    switch (whence) {
    case SEEK_SET: target = client->base + signedOffset; break;
    case SEEK_CUR: target = device->pos() + signedOffset; break;
    case SEEK_END: target = device->size() - signedOffset; break;
    default: target = client->base; break;
    }
    if (target < client->base)
        target = client->base;
    device->seek(target);
    return toff_t(device->pos() - client->base);
}

int deviceClose(thandle_t handle)
{
    DeviceClient *client = clientOf(handle);
    if (client->owned) {
        client->device->close();
        delete client->device;
    }
    delete client;
    return 0;
}

toff_t deviceSize(thandle_t handle)
{
    DeviceClient *client = clientOf(handle);
    const qint64 size = client->device->size() - client->base;
    return toff_t(size > 0 ? size : 0);
}

TIFF *openClient(QIODevice *device, const char *name, const char *mode, bool owned)
{
    if (!device || !device->isOpen())
        return nullptr;
    auto *client = new DeviceClient{device, device->pos(), owned};
    TIFF *tiff = TIFFClientOpen(name, mode, client, deviceRead, deviceWrite, deviceSeek, deviceClose, deviceSize,
                                TIFFNoMapProc, TIFFNoUnmapProc);
    if (!tiff)
        delete client;
    return tiff;
}

} // namespace

TIFF *TIFFQtOpen(QIODevice *device, const char *name, const char *mode)
{
    return openClient(device, name, mode, true);
}

TIFF *TIFFQtOpenBorrowed(QIODevice *device, const char *name, const char *mode)
{
    return openClient(device, name, mode, false);
}

int TIFFNoMapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void TIFFNoUnmapProc(thandle_t, void *, toff_t) {}
