#include "CustomWidgetFactory.h"

#include "ButtonWidget.h"
#include "HundredthsSpinBox.h"

#include <QHash>

namespace {

QHash<QString, CustomWidgetFactory::Maker> &makers()
{
    // The rows of this layer's own classes; the other classes' layers add theirs at load time.
    static QHash<QString, CustomWidgetFactory::Maker> table{
        {QStringLiteral("ButtonWidget"), [](QWidget *parent) { return new ButtonWidget(parent); }},
        {QStringLiteral("HundredthsSpinBox"), [](QWidget *parent) { return new HundredthsSpinBox(parent); }},
    };
    return table;
}

} // namespace

void CustomWidgetFactory::registerMaker(const QString &className, Maker maker)
{
    makers().insert(className, std::move(maker));
}

bool CustomWidgetFactory::hasMaker(const QString &className)
{
    return makers().contains(className);
}

QWidget *CustomWidgetFactory::createWidget(const QString &className, QWidget *parent, const QString &name)
{
    const auto row = makers().constFind(className);
    if (row == makers().constEnd())
        return QUiLoader::createWidget(className, parent, name);
    QWidget *widget = (*row)(parent);
    // The object name binds the widget to its option in the tool forms.
    widget->setObjectName(name);
    return widget;
}
