#pragma once

// Helpers of the XMP and property-scribe tests.

#include "MessageCapture.h"
#include "QtPrinters.h"
#include "XMPToolkit.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ostream>

inline void PrintTo(const XQString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace xmptest {

inline constexpr char kTestNS[] = "http://ns.lumora-pro.org/Test/1.0/";

// Starts the toolkit once for the test run and registers the test namespace.
inline void ensureToolkit()
{
    static const bool started = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta::RegisterNamespace(kTestNS, "lmtest");
        return true;
    }();
    if (!started)
        qFatal("XMP toolkit did not start");
}

using LogCapture = lumoratest::MessageCapture;

} // namespace xmptest
