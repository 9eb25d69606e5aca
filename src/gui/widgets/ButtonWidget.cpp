#include "ButtonWidget.h"

#include "Globals.h"

#include <QIcon>

ButtonWidget::ButtonWidget(QWidget *parent, const char *name, Qt::WindowFlags flags) : QToolButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (flags)
        setWindowFlags(flags);
    if (!globals)
        return;
    // A missing picture leaves the button bare: QIcon of an unreadable file is null.
    const QIcon picture(globals->getSystemHome().qstring() + QStringLiteral("/images/clickwhite.svg"));
    if (!picture.isNull())
        setIcon(QIcon(picture.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)));
}
