#pragma once

#include <optional>

class QComboBox;

// A combo box of a tool form whose items stand for values of its int option, named in the form
// by the combo's "optionValues" property: the values in item order, separated by commas. Each
// item carries its value as its data, so the stored value, not the item's position, decides
// which item shows and what choosing an item stores. A combo without the property is bound by
// position (a plug-in's form), through the option's transformer where it has one.
namespace optioncombo {

inline constexpr const char *kValuesProperty = "optionValues";

// Gives the items their values from the property. False, with a warning, when the property
// names anything but one whole number for each item; the items then carry nothing.
bool takeValues(QComboBox &combo);
// Whether the items carry values.
bool carriesValues(const QComboBox &combo);
// The item standing for the stored value, -1 when none does.
int itemOf(const QComboBox &combo, int stored);
// The value the item stands for; none when the items carry no values or the index is no item.
std::optional<int> valueOf(const QComboBox &combo, int index);

} // namespace optioncombo
