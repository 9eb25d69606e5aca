#pragma once

// What the lens profile rule and the lens correction form share: the translated placeholders
// that mean nothing is chosen, and the refill of a profile combo box.

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>

struct LensPlaceholders
{
    QString make = QCoreApplication::translate("SettingsReceiver", "Manufacturer");
    QString model = QCoreApplication::translate("SettingsReceiver", "Model");
    QString lens = QCoreApplication::translate("SettingsReceiver", "Lens");
};

// Empties the combo box, signals blocked so that no edit comes of it, and fills it with the
// placeholder and the entries; nothing without a combo box.
inline void refillLensCombo(QComboBox *combo, const QString &placeholder, const QStringList &entries)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    // Lens names run long ("Canon EF 28-135mm f/3.5-5.6 IS USM"): the combo keeps the panel's
    // width and elides, and its list shows them whole.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    combo->clear();
    combo->insertItem(0, placeholder);
    combo->insertItems(1, entries);
}
