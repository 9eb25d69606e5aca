#pragma once

// Helpers of the XMP and property-scribe tests.

#include "XMPToolkit.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ostream>

// Readable strings in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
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

// Collects the debug log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &line) const { return m_lines.contains(line); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->m_lines.append(message);
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace xmptest
