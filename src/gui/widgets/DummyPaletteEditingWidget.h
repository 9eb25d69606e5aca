#pragma once

#include <QWidget>

namespace Ui {
class DummyPaletteEditingWidget;
}

// The form that holds the application palette, where Designer edits it: the application style
// builds it once, without showing it, to read the palette of its top widget. No part of the
// interface.
class DummyPaletteEditingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DummyPaletteEditingWidget(QWidget *parent);
    ~DummyPaletteEditingWidget() override;

private:
    Ui::DummyPaletteEditingWidget *m_form;
};
