#pragma once

// Test helpers of the cameras layer.

#include "MetadataTestSupport.h"

#include <QProcess>

namespace lumoratest {

// Whether the reference scripts' Python has NumPy.
inline bool haveNumpy()
{
    if (python3().isEmpty())
        return false;
    QProcess process;
    process.start(python3(), {QStringLiteral("-c"), QStringLiteral("import numpy")});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

} // namespace lumoratest
