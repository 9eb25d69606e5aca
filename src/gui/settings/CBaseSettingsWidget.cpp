/*
 * Forwards layer changes and enable, reset and copy requests to a settings tree controller, either
 * one shared with other widgets or one of its own.
 */
#include "CBaseSettingsWidget.h"

#include "CSettingsTreeController.h"
#include "LumoraStyle.h"

CBaseSettingsWidget::CBaseSettingsWidget(QWidget *parent, CSettingsTreeController *controller)
    : QWidget(parent), m_controller(controller), m_ownsController(controller == nullptr)
{
    LumoraStyle::Style::instance()->applyTo(this);
    // A given controller is told of this widget as a further view; without one the widget makes
    // its own, so m_controller is set from here on.
    if (m_controller)
        m_controller->addView(this);
    else
        m_controller = new CSettingsTreeController(this);
}

CBaseSettingsWidget::~CBaseSettingsWidget()
{
    // A controller that was passed in is left alone. It must outlive the widget's use of it, as
    // the calls below do not test the pointer.
    if (m_ownsController)
        delete m_controller;
}

Settings *CBaseSettingsWidget::copyEnabledSettings()
{
    return m_controller->copyEnabledSettings();
}

void CBaseSettingsWidget::layerChanged(int layer)
{
    m_controller->setCurrentLayer(layer);
}

void CBaseSettingsWidget::enableAll()
{
    m_controller->enableAll();
}

void CBaseSettingsWidget::enableNone()
{
    m_controller->enableNone();
}

void CBaseSettingsWidget::resetEnabled()
{
    m_controller->resetEnabled();
}
