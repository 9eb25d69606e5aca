#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace lumoratest {

QString screenshotFolder()
{
    // Made when asked: tests save their pictures straight into it, and the first of them to run
    // in a fresh build would otherwise find no folder.
    const QString folder = QStringLiteral(LUMORA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget || !QDir(screenshotFolder()).exists())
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
