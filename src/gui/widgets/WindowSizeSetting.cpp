#include "WindowSizeSetting.h"

#include "Globals.h"

#include <QSettings>
#include <QWidget>

namespace windowsizesetting {

void restore(QWidget &window, const QString &group)
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    if (!settings)
        return;
    const QSize size = settings->value(group + QStringLiteral("/size"), QSize(0, 0)).toSize();
    if (size.width() > 0 && size.height() > 0)
        window.resize(size);
}

void store(const QWidget &window, const QString &group)
{
    if (QSettings *settings = globals ? globals->appSettings() : nullptr)
        settings->setValue(group + QStringLiteral("/size"), window.size());
}

} // namespace windowsizesetting
