#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace lumoratest {

QString screenshotFolder()
{
    return QStringLiteral(LUMORA_SCREENSHOT_DIR);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget || !QDir().mkpath(screenshotFolder()))
        return QString();
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path : QString();
}

QString saveScreenshotAtRatio(QWidget *widget, const QString &name)
{
    if (!widget)
        return QString();
    return saveScreenshot(widget, widget->devicePixelRatioF() > 1.0 ? name + QStringLiteral("@2x") : name);
}

} // namespace lumoratest
