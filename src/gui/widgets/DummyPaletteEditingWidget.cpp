/*
 * Builds the form on the widget and frees the form's struct of pointers with it.
 */
#include "DummyPaletteEditingWidget.h"

#include "ui_DummyPaletteEditingWidget.h"

DummyPaletteEditingWidget::DummyPaletteEditingWidget(QWidget *parent)
    : QWidget(parent), m_form(new Ui::DummyPaletteEditingWidget)
{
    m_form->setupUi(this);
}

DummyPaletteEditingWidget::~DummyPaletteEditingWidget()
{
    delete m_form;
}
