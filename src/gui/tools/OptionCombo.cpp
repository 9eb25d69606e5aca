/*
 * Turns a combo's comma-separated property into data on its items, then looks up items by value
 * and values by item, leaving the current selection alone.
 */
#include "OptionCombo.h"

#include <QComboBox>
#include <QDebug>
#include <QStringList>
#include <QVariant>

namespace optioncombo {

bool takeValues(QComboBox &combo)
{
    const QVariant property = combo.property(kValuesProperty);
    if (!property.isValid())
        return false;
    const QStringList parts = property.toString().split(u',', Qt::SkipEmptyParts);
    QList<int> values;
    for (const QString &part : parts) {
        bool number = false;
        const int value = part.trimmed().toInt(&number);
        // Stopping here leaves fewer values than parts, so the size check below refuses the whole
        // list before any item is changed.
        if (!number)
            break;
        values << value;
    }
    if (values.size() != parts.size() || values.size() != combo.count()) {
        qWarning().noquote() << "The combo box" << combo.objectName() << "names" << parts.size()
                             << "option values for" << combo.count() << "items:" << property.toString();
        return false;
    }
    for (int i = 0; i < combo.count(); ++i)
        combo.setItemData(i, values[i]);
    return true;
}

bool carriesValues(const QComboBox &combo)
{
    // takeValues gives data to every item or to none, so the first item answers for the rest.
    return combo.count() > 0 && combo.itemData(0).isValid();
}

int itemOf(const QComboBox &combo, int stored)
{
    return combo.findData(stored);
}

std::optional<int> valueOf(const QComboBox &combo, int index)
{
    if (!carriesValues(combo) || index < 0 || index >= combo.count())
        return std::nullopt;
    return combo.itemData(index).toInt();
}

} // namespace optioncombo
