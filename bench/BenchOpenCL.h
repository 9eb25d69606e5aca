#pragma once

// The OpenCL manager of the benchmarks: the machine's OpenCL with CPU devices allowed (PoCL
// here), switched on, with buffers for tiles of up to 512 pixels and a pad of 4. Made once per
// program, before anything else asks for the manager.

#include "CLManager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace lumorabench {

inline CLManager *openCLManager()
{
    static CLManager *const s_manager = [] {
        static QTemporaryDir s_dir;
        auto *settings = new QSettings(s_dir.filePath("opencl.ini"), QSettings::IniFormat);
        settings->setValue("/Preferences/OpenCL/Enabled", true);
        CLManager::Options options;
        options.allowCpu = true;
        options.settings = settings;
        options.tileWidth = 512;
        options.tilePad = 4;
        CLManager::setOptions(options);
        return CLManager::instance();
    }();
    return s_manager;
}

// False, with the benchmark skipped, when there is no OpenCL device to run on.
inline bool openCLReady(benchmark::State &state)
{
    if (!openCLManager()->useOpenCL_p() || openCLManager()->queueCount() == 0) {
        state.SkipWithError("no OpenCL device");
        return false;
    }
    return true;
}

} // namespace lumorabench
