#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// What the targets over outside bytes share. A fuzzer runs millions of inputs, most of which the
// parsers log as refused: the log lines are dropped, once for the process.
namespace lumorafuzz {

inline void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

inline void silenceMessages()
{
    static const bool installed = (qInstallMessageHandler(dropMessage), true);
    (void)installed;
}

// For readers that open their file by name: the input written to one file of this process
// (in the temporary folder, named by the process id and the suffix, rewritten for every input).
inline QString writeInputFile(const uint8_t *data, std::size_t size, const char *suffix)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("lumora-fuzz-%1%2")
                                                          .arg(QCoreApplication::applicationPid())
                                                          .arg(QLatin1String(suffix)));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace lumorafuzz
