/*
 * Registers two widgets with the form factory and drives the histogram's hover marker. Two signals
 * of the Commander hide the marker, and the status bar's read-out moves it through rgbHover(). The
 * read-out may not exist yet when the widget is made, so both showing the widget and a hot version
 * change try to connect to it until one attempt succeeds.
 */
#include "HistogramWidget.h"

#include "CRGBStatusWidget.h"
#include "ColorStatusWidget.h"
#include "Commander.h"
#include "CustomWidgetFactory.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"
#include "VersionAsset.h"

#include <QFrame>

namespace {

constexpr int kHistogramPriority = 200000;

const bool kHistogramWidgetsRegistered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("HistogramWidget"),
                                       [](QWidget *parent) { return new HistogramWidget(parent); });
    CustomWidgetFactory::registerMaker(QStringLiteral("logCurvesWidget"),
                                       [](QWidget *parent) { return new logCurvesWidget(parent); });
    return true;
}();

} // namespace

HistogramWidget::HistogramWidget(QWidget *parent, const char *name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    LumoraStyle::Style::instance()->applyTo(this);
    if (Commander *commander = Commander::the()) {
        connect(commander, &Commander::hotnessChanged, this, &HistogramWidget::hotnessChanged);
        connect(commander, &Commander::hotnessChangedAWhileAgo, this, &HistogramWidget::hotnessChangedAWhileAgo);
    }
    setBasePriority(kHistogramPriority);
}

QFrame *HistogramWidget::marker() const
{
    return findChild<QFrame *>(QStringLiteral("line"));
}

void HistogramWidget::hotnessChanged(AssetPtr<VersionAsset>)
{
    // The null pointer is passed on purpose: it takes the hiding path below, whatever the new
    // version is.
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

void HistogramWidget::hotnessChangedAWhileAgo(AssetPtr<VersionAsset> newhot)
{
    // A form first shown before the status bar had its read-out (the dock is shown during the
    // start-up) connects once a version is chosen, before any hover of it can come.
    connectToReadout();
    // A delayed notice that carries a version leaves the marker where the last hover put it.
    if (!newhot.isNull())
        return;
    if (QFrame *line = marker())
        line->hide();
    update();
}

void HistogramWidget::rgbHover(int, int, int, int l)
{
    QFrame *line = marker();
    if (!line)
        return;
    // Drops the low eight bits, so 32768 becomes 128; in a parent 300 wide the marker then goes to
    // 128 * 300 / 256 = 150.
    const int v = l >> 8;
    line->show();
    // Over the form's display, whatever order the loader made them in.
    line->raise();
    const int parentWidth = line->parentWidget() ? line->parentWidget()->width() : 0;
    line->move(int((v * parentWidth) / 256.0), 0);
}

void HistogramWidget::connectToReadout()
{
    // A second connection would deliver each hover twice.
    if (m_hoverConnected)
        return;
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    auto *status = window ? qobject_cast<ColorStatusWidget *>(window->colorStatus()) : nullptr;
    // If the window, status bar or read-out is still null, the flag stays false and the next call
    // tries again.
    if (CRGBStatusWidget *readout = status ? status->rgbStatus() : nullptr) {
        connect(readout, &CRGBStatusWidget::rgbHover, this, &HistogramWidget::rgbHover);
        m_hoverConnected = true;
    }
}

void HistogramWidget::showEvent(QShowEvent *event)
{
    connectToReadout();
    QWidget::showEvent(event);
}

logCurvesWidget::logCurvesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
