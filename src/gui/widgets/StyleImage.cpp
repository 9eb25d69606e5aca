#include "StyleImage.h"

#include <QFileInfo>

namespace StyleImage {

QString twinName(const QString &path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    if (suffix.isEmpty())
        return path + QStringLiteral("@2x");
    return path.left(path.size() - suffix.size() - 1) + QStringLiteral("@2x.") + suffix;
}

QPixmap load(const QString &path, qreal devicePixelRatio)
{
    if (devicePixelRatio > 1.0) {
        QPixmap twin(twinName(path));
        if (!twin.isNull()) {
            twin.setDevicePixelRatio(2.0);
            return twin;
        }
    }
    return QPixmap(path);
}

} // namespace StyleImage
