#pragma once

// Test helpers of the noise engines: the stand-in noise library (fakenoise/FakeNoiseLibrary.c)
// installed as the program's library, and a task that calls a function on a scheduler worker.

#include "AssetTestSupport.h"
#include "IoAsset.h"
#include "NoiseEngineAsset.h"
#include "NoiseEngineLibrary.h"
#include "TestSupport.h"

#include <QLibrary>

#include <functional>

namespace librarytest {

// The stand-in library, loaded once for the process (the engines of the allocator's cache may
// outlive a test and clean their contexts up through it later).
inline NoiseEngineLibrary *fakeNoiseLibrary()
{
    static NoiseEngineLibrary *const library = [] {
        auto *loaded = lumoratest::keepForProcess(new NoiseEngineLibrary);
        loaded->load(QStringLiteral(LUMORA_FAKE_NOISE_LIBRARY));
        return loaded;
    }();
    return library;
}

// One of the stand-in's counters: "FakeNoiseContextsMade", "FakeNoiseContextsLive" or
// "FakeNoiseDenoiseCalls".
inline int fakeNoiseCount(const char *counter)
{
    using Counter = int (*)();
    static QLibrary library(QStringLiteral(LUMORA_FAKE_NOISE_LIBRARY));
    const auto read = reinterpret_cast<Counter>(library.resolve(counter));
    return read ? read() : -1;
}

inline void ignoreNoiseRow(void *, int, int, int, _QxPixel *) {}

// Installs a noise library (the stand-in unless told otherwise; null for none) and row callbacks
// for the life of the object.
class NoiseLibraryScope
{
public:
    explicit NoiseLibraryScope(NoiseEngineLibrary *library = fakeNoiseLibrary(),
                               QxRowCallback readRow = &ignoreNoiseRow)
        : m_library(NoiseEngineLibrary::installed()), m_callbacks(NoiseEngineAsset::callbacks())
    {
        NoiseEngineLibrary::install(library);
        NoiseEngineAsset::setCallbacks({readRow, &ignoreNoiseRow, nullptr});
    }
    ~NoiseLibraryScope()
    {
        NoiseEngineLibrary::install(m_library);
        NoiseEngineAsset::setCallbacks(m_callbacks);
    }
    NoiseLibraryScope(const NoiseLibraryScope &) = delete;
    NoiseLibraryScope &operator=(const NoiseLibraryScope &) = delete;

private:
    NoiseEngineLibrary *m_library;
    NoiseEngineAsset::Callbacks m_callbacks;
};

// A task on the IO resource that calls a function once; a wait status the function throws
// suspends it until that wait is over, and the function is called again.
class WorkerCall : public IoAsset
{
public:
    explicit WorkerCall(std::function<void()> function)
        : IoAsset(BaseAssetPtr(), &assettest::lastingAllocator()), m_function(std::move(function))
    {
    }
    bool valid() override { return m_done; }
    TMReturnStatus run() override
    {
        m_function();
        m_done = true;
        return complete(0);
    }

    // Runs the function on a worker and blocks until it returned.
    static int callOnWorker(std::function<void()> function)
    {
        AssetPtr<WorkerCall> call(new WorkerCall(std::move(function)));
        AutoUser user;
        return call->waitBlock(user);
    }

private:
    std::function<void()> m_function;
    bool m_done = false;
};

} // namespace librarytest
