#include "DeveloperPanel.h"

#include "CustomWidgetFactory.h"
#include "DeveloperWidget.h"
#include "InputProfileWidget.h"
#include "MarletToolBar.h"

#include <QDebug>

void installDeveloperPanel()
{
    MarletToolBar::neighbours().makeDeveloperWidget = [] { return new DeveloperWidget(nullptr); };
    // The row is made when the library loads; made again here so that a link that dropped the
    // panel's object still finds it.
    InputProfileWidget::registerWithFormFactory();
    qDebug().noquote() << QStringLiteral("Developer seams:%1%2")
                                  .arg(MarletToolBar::neighbours().makeDeveloperWidget ? QStringLiteral(" makeDeveloperWidget")
                                                                                       : QString())
                                  .arg(CustomWidgetFactory::hasMaker(QStringLiteral("InputProfileWidget"))
                                               ? QStringLiteral(" inputProfileWidget")
                                               : QString());
}
