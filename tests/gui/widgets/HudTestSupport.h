#pragma once

// The HUD tests' screens: a table of two screens side by side in place of the platform's, and
// the screenshot name for the test's device pixel ratio.

#include "CHudWidget.h"
#include "WidgetsFixture.h"

#include <QGuiApplication>

namespace widgetstest {

// The primary screen 1920 x 1080 at the origin, the second 1280 x 1024 to its right; the
// available areas leave a 30-px panel at the top of each.
inline QList<CHudWidget::ScreenArea> twoScreens()
{
    return {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)},
            {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)}};
}

class HudFixture : public GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        CHudWidget::setScreenSource(&twoScreens);
    }
    void TearDown() override { CHudWidget::setScreenSource({}); }

    static QString shotName(const QString &name)
    {
        return qApp->devicePixelRatio() > 1.0 ? name + QStringLiteral("@2x") : name;
    }
};

} // namespace widgetstest
