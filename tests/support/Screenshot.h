#pragma once

#include <QString>

class QWidget;

namespace lumoratest {

// Saves what the widget shows as build/screenshots/<name>.png (a test artefact to look at, never
// compared) and answers the file's path; empty when it could not be written. The widget is
// painted through Qt, so it works on the offscreen platform and under xvfb-run alike.
QString saveScreenshot(QWidget *widget, const QString &name);

// The same, named "<name>@2x" when the widget is shown at a device pixel ratio above 1, so a test
// run once more at ratio 2 keeps both pictures.
QString saveScreenshotAtRatio(QWidget *widget, const QString &name);

// The folder the screenshots go to, made if it is missing.
QString screenshotFolder();

} // namespace lumoratest
