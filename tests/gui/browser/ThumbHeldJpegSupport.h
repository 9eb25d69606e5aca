#pragma once

// A JPEG reader double for the thumbnail loaders' tests: a slow disk whose thumbnail extractions
// can be held back, so that images are still running when a test looks at them.

#include "CameraReaderFactory.h"
#include "GenericJpegReader.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace thumbitemtest {

// The generic JPEG reader, claiming "*.heldjpg" files; while a hold is on, its next s_toHold
// thumbnail extractions wait until it is let go.
class HeldJpegReader : public GenericJpegReader
{
public:
    using GenericJpegReader::GenericJpegReader;
    bool extractJpegThumb(char **data, int *length) override
    {
        if (s_holding.load() && s_toHold.fetch_sub(1) > 0) {
            s_held.fetch_add(1);
            while (s_holding.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return GenericJpegReader::extractJpegThumb(data, length);
    }

    // Holds the next `count` extractions from now on.
    static void hold(int count)
    {
        s_toHold = count;
        s_held = 0;
        s_holding = true;
    }
    static void letGo() { s_holding = false; }

    static inline std::atomic<bool> s_holding{false};
    static inline std::atomic<int> s_toHold{0};
    static inline std::atomic<int> s_held{0};
};

class HeldJpegFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new HeldJpegReader(fileName); }
    MString extension() const override { return MString(".HELDJPG"); }
    MString qualName() const override { return MString("HeldJpeg"); }
};

} // namespace thumbitemtest
