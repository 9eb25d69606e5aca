/*
 * Places dock panels in a form's column or in the splitter at its top. addDWidget turns an order
 * into a position by scanning the column's panels and hands it to the virtual insertDWidget, so a
 * subclass's placement applies there too. Each insertion decides anew whether the splitter shows.
 */
#include "DWidgetContainer.h"

#include "DWidget.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "ui_DWidgetContainer.h"

#include <QSplitter>
#include <QVBoxLayout>

DWidgetContainer::DWidgetContainer(QWidget *parent) : QFrame(parent), ui(new Ui::DWidgetContainer)
{
    LumoraStyle::Style::instance()->applyTo(this);
    ui->setupUi(this);
    ui->splitter->hide();
}

DWidgetContainer::~DWidgetContainer()
{
    delete ui;
}

QSplitter *DWidgetContainer::splitter() const
{
    M_ASSERT(ui->splitter, "ui->splitter");
    return ui->splitter;
}

QVBoxLayout *DWidgetContainer::column() const
{
    auto *l = qobject_cast<QVBoxLayout *>(layout());
    M_ASSERT(l, "l");
    return l;
}

QList<DWidget *> DWidgetContainer::dWidgets(bool fixedHeight) const
{
    QList<DWidget *> panels;
    if (fixedHeight) {
        QVBoxLayout *l = column();
        for (int i = 0; i < l->count(); ++i)
            if (auto *panel = qobject_cast<DWidget *>(l->itemAt(i)->widget()))
                panels << panel;
    } else {
        for (int i = 0; i < splitter()->count(); ++i)
            if (auto *panel = qobject_cast<DWidget *>(splitter()->widget(i)))
                panels << panel;
    }
    return panels;
}

void DWidgetContainer::addDWidget(DWidget *panel, int order)
{
    int before = 0;
    for (const DWidget *other : dWidgets(true)) {
        // A panel already in the column is not counted, because the layout takes it out before
        // inserting it again.
        if (other == panel)
            continue;
        if (other->order() > order && !other->isPinned())
            break;
        // With unpinned orders 10, 20 and 30, a new order 20 counts two and lands at layout
        // position 3.
        ++before;
    }
    insertDWidget(panel, true, before);
}

void DWidgetContainer::insertDWidget(DWidget *panel, bool fixedHeight, int index)
{
    // A panel that moves here was hidden by leaving its parent; one its owner hid stays hidden.
    const bool keepHidden = panel->isHidden() && panel->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (fixedHeight) {
        // Behind the splitter.
        column()->insertWidget(index + 1, panel, 0);
    } else {
        splitter()->insertWidget(index, panel);
    }
    if (!keepHidden)
        panel->show();
    // Checked after either insertion: moving the splitter's last panel to the column empties the
    // splitter, which then hides.
    splitter()->setVisible(splitter()->count() > 0);
}

int DWidgetContainer::dWidgetCount() const
{
    return int(findChildren<DWidget *>().size());
}

void DWidgetContainer::sizeChanged(QWidget *who)
{
    const int at = splitter()->indexOf(who);
    if (at < 0)
        return;
    QList<int> sizes = splitter()->sizes();
    sizes[at] = who->sizeHint().height();
    // setSizes keeps the splitter's own height and spreads any difference over its panels, so the
    // hint may not be met exactly.
    splitter()->setSizes(sizes);
    updateGeometry();
}
