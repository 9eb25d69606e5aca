#pragma once

#include "JMutex.h"
#include "QtlessThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

class JIncrRaster;

// Where workers announce the requests they finished, so that a caller with several workers can
// wait for whichever finishes first instead of for each in turn.
class JReplyQueue
{
public:
    void push(int worker);
    // Waits, blocked, for the next announcement and answers its worker.
    int pop();

private:
    std::mutex m_lock;
    std::condition_variable m_pushed;
    std::deque<int> m_workers;
};

// One of the denoiser's worker threads. It lives across requests: the caller posts a range of
// output rows of a raster, the worker fetches and releases each of them, then replies, and
// waits, blocked, for the next request. At most one request is outstanding: the caller posts
// again only after its reply. A row that throws ends the request, and the reply carries the
// exception so the caller can raise it.
class JDenoiseThread : public qtless::QThread
{
public:
    // Starts the thread, idle. The background flag has no effect.
    explicit JDenoiseThread(bool background);
    // Stops and joins the thread; errors are reported on the standard error stream.
    ~JDenoiseThread() override;

    // With a queue, the reply is also announced there under the worker's number.
    void postRequest(JIncrRaster *raster, int first, int last, JReplyQueue *queue = nullptr, int worker = -1);
    // Waits for the reply to the request posted last: null, or the exception that stopped its
    // rows.
    std::exception_ptr waitForReply();
    // Posts the request to end and joins the thread.
    void stop();

protected:
    void run() override;

private:
    JMutex m_requestLock;
    // Both start taken: postRequest releases the first for the worker to take, the worker
    // releases the second for waitForReply to take.
    qtless::QSemaphore m_request{1};
    qtless::QSemaphore m_reply{1};
    // The posted request (a null raster means stop) and the failure of the last one, under
    // m_requestLock.
    JIncrRaster *m_raster = nullptr;
    int m_first = 0;
    int m_last = 0;
    JReplyQueue *m_queue = nullptr;
    int m_worker = -1;
    std::exception_ptr m_error;
};
