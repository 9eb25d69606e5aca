#pragma once

#include <QtGlobal>

// What the targets over outside bytes share. A fuzzer runs millions of inputs, most of which the
// parsers log as refused: the log lines are dropped, once for the process.
namespace lumorafuzz {

inline void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void silenceMessages()
{
    static const bool installed = (qInstallMessageHandler(dropMessage), true);
    (void)installed;
}

} // namespace lumorafuzz
