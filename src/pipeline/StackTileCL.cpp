// A stack tile's moves between host images and OpenCL images, its borrowed command queue and the
// events of its pending commands.

#include "StackTile.h"

#include "CImage.h"
#include "CLApi.h"
#include "CLManager.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "StackPlan.h"
#include "Zezurude.h"

#include <cstring>
#include <utility>

namespace {

// An OpenCL call that fails at run time switches OpenCL off for the next start and fails the tile.
[[noreturn]] void tileTransferFailed(cl_int status, const QString &what)
{
    CLManager::instance()->clFatal(status, what);
    THROW_MERROR(what, MError::eExternal);
}

// Copies or converts every sample of a planar host image into a planar OpenCL image of its padded
// size, or back, row by row unless both are one run of samples.
template<class Row>
void forEachPaddedRow(const MImage &host, const CImage &device, Row row)
{
    const int width = host.paddedWidth(), height = host.paddedHeight();
    if (host.rowWords() == width && device.rowPixels() == uint32_t(width)) {
        row(host.data16(), size_t(0), size_t(width) * size_t(height) * size_t(host.numChannels()));
        return;
    }
    for (int c = 0; c < host.numChannels(); ++c)
        for (int y = 0; y < height; ++y)
            row(host.data16() + c * host.planeWords() + std::ptrdiff_t(y) * host.rowWords(),
                size_t(c) * device.planePixels() + size_t(y) * device.rowPixels(), size_t(width));
}

// Deletes what pending commands cannot read any more at once, and keeps the rest until they are done.
template<class T>
void disposeAfterEvents(T *object, std::vector<T *> &disposed, bool eventsPending)
{
    if (!object)
        return;
    if (eventsPending)
        disposed.push_back(object);
    else
        delete object;
}

} // namespace

void StackTile::setBuffer(CImage *buffer)
{
    if (m_buffer && m_buffer != buffer)
        disposeBuffer(m_buffer);
    m_buffer = buffer;
}

void StackTile::disposeBuffer(CImage *buffer)
{
    disposeAfterEvents(buffer, m_disposedBuffers, !m_events.empty());
}

void StackTile::pushEvent(_cl_event *event)
{
    m_events.push_back(event);
}

_cl_event **StackTile::lastEvent()
{
    return m_events.empty() ? nullptr : &m_events.back();
}

int StackTile::tryAquireQueue()
{
    if (!m_commandQueue)
        m_commandQueue = CLManager::tryAquireQueue(this);
    m_trips += m_commandQueue ? 1 : 1000;
    return m_trips;
}

void StackTile::clCompleteCallback()
{
    finishEvents(false);
    // Only a run waiting for its events goes on; a tile delivered meanwhile stays delivered.
    int waiting = ClWait;
    m_runState.compare_exchange_strong(waiting, Steps);
}

void StackTile::finishEvents(bool wait)
{
    if (!m_events.empty()) {
        CLApi *api = CLManager::instance()->api();
        if (wait) {
            // A run that ends early (a failure, a stale plan) may leave commands in flight; what
            // they read goes only once they are done.
            if (m_commandQueue)
                api->flush(m_commandQueue->queue());
            api->waitForEvents(cl_uint(m_events.size()), m_events.data());
        }
        for (_cl_event *event : m_events)
            api->releaseEvent(event);
        m_events.clear();
    }
    for (CImage *buffer : m_disposedBuffers)
        delete buffer;
    m_disposedBuffers.clear();
}

quint16 StackTile::inputWhitePoint() const
{
    // The white point of the step that produced the pixels: the one before the run's step.
    const int producer = m_runStep - 1;
    const quint16 white = producer >= 0 && producer < m_plan->count() ? m_plan->steps[size_t(producer)].whitePoint : 0;
    return white != 0 ? white : quint16(65535);
}

void StackTile::checkPixelFormat(bool hostWanted)
{
    PixelFormat wanted = m_runStep > m_tileStep || hostWanted ? HostImage : m_plan->steps[size_t(m_runStep)].pixelFormat;
    if (wanted == OpenCLImage
        && ((m_trips >= CLManager::maxTrips() && !m_commandQueue) || (CLManager::onlyFirstTwo() && m_runStep > 2)))
        wanted = HostImage;
    if (m_buffer && wanted == HostImage)
        moveToHost();
    else if (!m_buffer && wanted == OpenCLImage)
        moveToOpenCL();
}

void StackTile::moveToHost()
{
    CLApi *api = CLManager::instance()->api();
    if (m_buffer->location() == Device) {
        if (!m_commandQueue)
            m_commandQueue = CLManager::aquireQueue(this); // may end the pass with a wait
        CImage *host = CImage::create(m_buffer, Host);
        cl_event event = nullptr;
        const cl_command_queue queue = m_commandQueue->queue();
        const cl_int status = m_commandQueue->useZeroCopy()
            ? api->enqueueCopyBuffer(queue, m_buffer->buffer(), host->buffer(), 0, 0, m_buffer->size(),
                                     lastEventCount(), lastEvent(), &event)
            : api->enqueueReadBuffer(queue, m_buffer->buffer(), CL_FALSE, 0, m_buffer->size(), host->data<void>(),
                                     lastEventCount(), lastEvent(), &event);
        if (status != CL_SUCCESS) {
            delete host;
            tileTransferFailed(status, QStringLiteral("Reading a tile from the device failed"));
        }
        pushEvent(event);
        setBuffer(host);
    }
    if (!m_events.empty()) {
        M_ASSERT(m_commandQueue != nullptr, "Pending CL events with no command queue");
        m_runState.store(ClWait);
        // Returns once the events completed (clCompleteCallback has run), or ends the pass with a
        // wait; the run then resumes in ClWait and comes back here with nothing pending.
        CLManager::releaseAndBlock(std::exchange(m_commandQueue, nullptr), m_events.back(), this);
    }

    const CImage &source = *m_buffer;
    M_ASSERT(source.planar() && (source.bytesPerChannel() == 2 || source.bytesPerChannel() == 4),
             "Tile images on OpenCL are planar, of 16-bit or float samples");
    const int pad = source.channels() == 1 ? 8 : m_pipeSettings->tilePad();
    M_ASSERT(source.width() > 2 * pad && source.height() > 2 * pad, "An OpenCL tile image includes its padding");
    auto *image = new MImage(1, source.width() - 2 * pad, source.height() - 2 * pad, source.channels(), 2, true, pad);
    if (source.bytesPerChannel() == 2) {
        forEachPaddedRow(*image, source, [&](uint16_t *row, size_t at, size_t count) {
            std::memcpy(row, source.data<uint16_t>() + at, count * sizeof(uint16_t));
        });
    } else {
        const float white = inputWhitePoint();
        forEachPaddedRow(*image, source, [&](uint16_t *row, size_t at, size_t count) {
            Zezurude::convert_FTo16U(row, source.data<float>() + at, white, count);
        });
    }
    // The pixels live in one place: a host image a filter left behind is stale.
    delete m_image.exchange(nullptr, std::memory_order_acq_rel);
    setImage(image, true);
    setBuffer(nullptr);
}

void StackTile::moveToOpenCL()
{
    M_ASSERT(m_events.empty(), "Should not have any queued events");
    MImage *host = image();
    M_ASSERT(host != nullptr, "There should be a bimage to transfer");
    M_ASSERT(host->planer() && host->bytesPerChannel() == 2 && host->strips() == 1,
             "Tile images are planar 16-bit images of one strip");
    auto *device = new CImage(host->paddedWidth(), host->paddedHeight(), host->numChannels(), 4, true, Host);
    const float white = inputWhitePoint();
    forEachPaddedRow(*host, *device, [&](uint16_t *row, size_t at, size_t count) {
        Zezurude::convert_16UToF(device->data<float>() + at, row, white, count);
    });
    setBuffer(device);
    delete m_image.exchange(nullptr, std::memory_order_acq_rel);
    setImage(nullptr, true);
}

void StackTile::checkBufferLocation()
{
    if (!m_buffer || !m_commandQueue || m_buffer->location() != Host)
        return;
    if (!m_commandQueue->useDeviceMemory() || m_commandQueue->useZeroCopy())
        return;
    CImage *device = CImage::create(m_buffer, Device);
    cl_event event = nullptr;
    const cl_int status =
        CLManager::instance()->api()->enqueueWriteBuffer(m_commandQueue->queue(), device->buffer(), CL_FALSE, 0,
                                                        m_buffer->size(), m_buffer->data<void>(), lastEventCount(),
                                                        lastEvent(), &event);
    if (status != CL_SUCCESS) {
        delete device;
        tileTransferFailed(status, QStringLiteral("Writing a tile to the device failed"));
    }
    pushEvent(event);
    // The host image stays until the write has read it.
    setBuffer(device);
}

const StepPlan *StackTile::runStepPlan() const
{
    return m_plan && m_runStep >= 0 && m_runStep < m_plan->count() ? &m_plan->steps[size_t(m_runStep)] : nullptr;
}
