#pragma once

#include <QToolButton>

// A tool button of the tool forms that shows the white-click picture; what a click does is up to
// the form that holds it. Forms connect buttons that start the grey-point picker to
// buttonClickWhite(), which the picker's owner overrides.
class ButtonWidget : public QToolButton
{
    Q_OBJECT

public:
    ButtonWidget(QWidget *parent, const char *name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void buttonClickWhite() {}
};
