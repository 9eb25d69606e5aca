#pragma once

#include <QUiLoader>

#include <functional>

// The form loader of the tool forms: Qt's loader that also makes the program's own widget
// classes, which the form files name by class name. Each class has one row of makers; a layer
// that owns a class installs its row when it is loaded (the window layers sit above this one),
// so a form naming a class whose layer is absent gets the Qt base class the form declares for it.
class CustomWidgetFactory : public QUiLoader
{
    Q_OBJECT

public:
    using Maker = std::function<QWidget *(QWidget *parent)>;

    CustomWidgetFactory() : QUiLoader(nullptr) {}

    // Adds or replaces the maker of a class name; compared exactly, case included.
    static void registerMaker(const QString &className, Maker maker);
    static bool hasMaker(const QString &className);

    QWidget *createWidget(const QString &className, QWidget *parent = nullptr, const QString &name = QString()) override;
};
