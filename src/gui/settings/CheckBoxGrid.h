#pragma once

#include <QList>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
#include <QStringList>
class QWidget;

// The check boxes of a settings selection panel, laid out in at most three columns and filled
// column by column, each in the button group with its position as id. The old boxes and group
// are deleted first; the new ones are the panel's children.
QButtonGroup *rebuildCheckBoxGrid(QWidget *panel, QGridLayout *grid, const QStringList &texts, bool tristate,
                                  bool exclusive, QList<QCheckBox *> &boxes, QButtonGroup *oldGroup);
