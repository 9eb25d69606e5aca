#include "WidgetInfoDumper.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

QString dumperText(const char *text)
{
    return QCoreApplication::translate("WidgetInfoDumper", text);
}

} // namespace

WidgetInfoDumper::WidgetInfoDumper(QObject *parent) : QObject(parent) {}

bool WidgetInfoDumper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    const auto *press = static_cast<const QMouseEvent *>(event);
    if (!(press->buttons() & Qt::RightButton))
        return false;
    const Qt::KeyboardModifiers held = press->modifiers();
    const bool control = held & Qt::ControlModifier;
    const bool alt = held & Qt::AltModifier;
    const bool shift = held & Qt::ShiftModifier;
    auto *widget = static_cast<QWidget *>(watched);
    if (control && shift)
        dumpWidgetTreeInfo(widget, QString());
    else if (control && alt)
        widget->dumpObjectTree();
    else if (alt && shift)
        dumpParents(widget);
    else if (control)
        dumpWidgetInfo(widget, QString());
    else
        return false;
    return true;
}

void WidgetInfoDumper::dumpWidgetInfo(const QWidget *widget, const QString &indentation)
{
    if (!widget)
        return;
    const QString name = widget->objectName().isEmpty() ? dumperText("not set") : widget->objectName();
    const QString styled = widget->styleSheet().isEmpty() ? dumperText("no") : dumperText("yes");
    const QObject *parent = widget->parent();
    const QString parentClass = parent ? QString::fromLatin1(parent->metaObject()->className()) : dumperText("none");
    const QString line = QStringLiteral("%1class: %2, object name: %3, has stylesheet: %4, parent: %5")
                             .arg(indentation, QString::fromLatin1(widget->metaObject()->className()), name, styled,
                                  parentClass);
    qDebug("%s", line.toLocal8Bit().constData());
}

void WidgetInfoDumper::dumpWidgetTreeInfo(const QWidget *widget, const QString &indentation)
{
    if (!widget)
        return;
    dumpWidgetInfo(widget, indentation);
    for (const QObject *child : widget->children())
        if (child->isWidgetType())
            dumpWidgetTreeInfo(static_cast<const QWidget *>(child), indentation + QStringLiteral("...."));
}

void WidgetInfoDumper::dumpParents(const QWidget *widget)
{
    if (!widget)
        return;
    dumpWidgetInfo(widget, QString());
    if (const QWidget *parent = widget->parentWidget())
        dumpWidgetInfo(parent, QString());
    else if (const QObject *parent = widget->parent())
        qDebug("%s", (QStringLiteral("WidgetInfoDumper::dumpParents: widget has QObject parent ")
                      + QString::fromLatin1(parent->metaObject()->className()))
                         .toLocal8Bit()
                         .constData());
}
