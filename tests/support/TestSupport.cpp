#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace lumoratest {

QString testImagesDir()
{
    const QByteArray env = qgetenv("LUMORA_TEST_IMAGES");
    const QString dir = env.isEmpty() ? QStringLiteral(LUMORA_TEST_IMAGES_DIR) : QString::fromLocal8Bit(env);
    QFileInfo info(dir);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QString dataFile(const QString &relative)
{
    return QDir(QStringLiteral(LUMORA_TEST_DATA_DIR)).filePath(relative);
}

} // namespace lumoratest
