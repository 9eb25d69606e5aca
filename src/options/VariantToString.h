#pragma once

#include <QString>
#include <QVariant>

// Option values of the variant type are written as text in XMP properties and catalog rows.
// Built-in variant types convert through Qt; user types (the curve arrays) through functions
// registered here by type id. Conversions may run on any thread; the registry is guarded by a
// read-write lock, and a to-text function must not register functions itself.
using VariantToStringFunction = QString (*)(const QVariant &);

// Enters the function for the user type id, replacing an earlier one.
void registerVariantToStringFunction(int type, VariantToStringFunction function);

// The text of the variant: Qt's own text for a built-in type, the registered function's for a
// user type. A user type without a function gives an empty text and a debug message.
QString variantToString(const QVariant &value);
