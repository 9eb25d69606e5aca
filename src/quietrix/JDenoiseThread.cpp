/*
 * Runs row requests on a worker thread, with two semaphores passing control to and fro.
 * postRequest fills in the request and releases m_request; run takes it, pulls the rows, stores
 * any exception and releases m_reply, which waitForReply takes. A queue only tells which worker is
 * ready, so waitForReply is still due once for each request.
 */
#include "JDenoiseThread.h"

#include "JCPUInfo.h"
#include "JIncrRaster.h"

#include <cstdio>
#include <utility>

JDenoiseThread::JDenoiseThread(bool)
{
    // On this semaphore ++ takes and -- releases. Both must be taken before the thread starts, or
    // it would run a request nobody posted.
    m_request++;
    m_reply++;
    start();
}

JDenoiseThread::~JDenoiseThread()
{
    try {
        stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "JDenoiseThread::~JDenoiseThread exception: %s\n", e.what());
    } catch (...) {
        std::fputs("JDenoiseThread::~JDenoiseThread unknown exception\n", stderr);
    }
}

void JReplyQueue::push(int worker)
{
    {
        std::lock_guard lock(m_lock);
        m_workers.push_back(worker);
    }
    m_pushed.notify_one();
}

int JReplyQueue::pop()
{
    std::unique_lock lock(m_lock);
    m_pushed.wait(lock, [this] { return !m_workers.empty(); });
    const int worker = m_workers.front();
    m_workers.pop_front();
    return worker;
}

void JDenoiseThread::postRequest(JIncrRaster *raster, int first, int last, JReplyQueue *queue, int worker)
{
    {
        JMutexLocker locker(&m_requestLock);
        m_raster = raster;
        m_first = first;
        m_last = last;
        m_queue = queue;
        m_worker = worker;
    }
    m_request--;
}

std::exception_ptr JDenoiseThread::waitForReply()
{
    m_reply++;
    JMutexLocker locker(&m_requestLock);
    return std::exchange(m_error, nullptr);
}

void JDenoiseThread::stop()
{
    if (!isStarted())
        return;
    postRequest(nullptr, -1, -1);
    wait();
}

void JDenoiseThread::run()
{
    if (!isStackSseAligned())
        JCPUInfo::disableSIMD();
    for (;;) {
        m_request++;
        JIncrRaster *raster;
        int first;
        int last;
        JReplyQueue *queue;
        int worker;
        {
            JMutexLocker locker(&m_requestLock);
            raster = m_raster;
            first = m_first;
            last = m_last;
            queue = m_queue;
            worker = m_worker;
        }
        // The request to stop gets no reply, which is why stop() joins with wait().
        if (!raster)
            return;
        std::exception_ptr error;
        try {
            for (int y = first; y <= last; ++y) {
                raster->getScanline(y);
                raster->unrefScanline(y);
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            JMutexLocker locker(&m_requestLock);
            m_error = error;
        }
        m_reply--;
        // Uses the local copies, because once the reply is released the caller may post again and
        // overwrite the members.
        if (queue)
            queue->push(worker);
    }
}
