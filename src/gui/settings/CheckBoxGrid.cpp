/*
 * Replaces a panel's check boxes with new ones for the given texts; the caller must keep the
 * returned group and pass it back as oldGroup next time.
 */
#include "CheckBoxGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QStringList>

QButtonGroup *rebuildCheckBoxGrid(QWidget *panel, QGridLayout *grid, const QStringList &texts, bool tristate,
                                  bool exclusive, QList<QCheckBox *> &boxes, QButtonGroup *oldGroup)
{
    qDeleteAll(boxes);
    boxes.clear();
    delete oldGroup;
    auto *group = new QButtonGroup(panel);
    group->setExclusive(exclusive);
    const int count = int(texts.size());
    // Rounds up: 7 texts give 3 rows, so box 4 lands in row 1, column 1. With no texts rows is 0,
    // but the loop that divides by it does not run.
    const int rows = count / 3 + (count % 3 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        auto *box = new QCheckBox(texts.at(i), panel);
        box->setTristate(tristate);
        box->setFocusPolicy(Qt::StrongFocus);
        boxes.append(box);
        group->addButton(box, i);
        grid->addWidget(box, i % rows, i / rows);
    }
    return group;
}
