// Option lists and text: the curve arrays' texts and conversions, and the debug listing.

#include "BaseOptionList.h"

#include "CurveArrays.h"

#include <QDebug>

#include <functional>

// Turns curve arrays held in variants into text, builds float arrays from text of fractions, and
// lists the held options for debugging. The conversions depend on the layout of the arrays: the
// int text is written column by column, while both float builders fill column 0 with one entry per
// field. Both listings run through walkHeldOptions, which reads each value by its option type and
// passes it to a callback, so they differ only in where the lines go. A variant that is neither
// array kind gives a null string here, after a debug message.
QString BaseOptionList::myVarToString(const QVariant &value)
{
    const int type = value.userType();
    if (type != 0 && type == int2Array::s_vtype)
        return value.value<int2Array>().toString();
    // float2Array::s_vtype is also the id of the "double2Array" name.
    if (type != 0 && type == float2Array::s_vtype)
        return value.value<float2Array>().toString();
    qDebug("Unknown variant in strieng func");
    return QString();
}

// The separator goes between the rows of one column and ", " between columns: with "/" two columns
// of two rows read "1/2, 3/4", where 1 and 2 belong to column 0. An array without columns gives an
// empty text.
QString BaseOptionList::makeIntArrayString(const int2Array &array, const char *separator)
{
    const QString between = QString::fromLatin1(separator ? separator : "");
    QString text;
    for (int col = 0; col < array.cols(); ++col) {
        if (col > 0)
            text += QStringLiteral(", ");
        for (int row = 0; row < array.rows(); ++row) {
            if (row > 0)
                text += between;
            text += QString::number(array.get(col, row));
        }
    }
    return text;
}

// Each field becomes one entry, so empty fields keep their place. "1/4" gives 0.25; a field
// without a slash, such as "5", has no denominator and gives 0.0.
QVariant BaseOptionList::makeFloatArrayFromString(const QString &text, const char *separator)
{
    const QStringList fields = text.split(QString::fromLatin1(separator ? separator : ""), Qt::KeepEmptyParts);
    float2Array array(int(fields.size()), 1, nullptr);
    for (int i = 0; i < int(fields.size()); ++i) {
        const int numerator = fields[i].section(u'/', 0, 0).toInt(nullptr, 10);
        const int denominator = fields[i].section(u'/', 1, 1).toInt(nullptr, 10);
        // The quotient is taken in single precision, as the values were recorded.
        const double value = denominator != 0 ? double(float(numerator) / float(denominator)) : 0.0;
        array.set(0, i, value);
    }
    return QVariant::fromValue(array);
}

// Returns false and leaves the target alone when the source option is not held.
bool BaseOptionList::convertStringToFloatArray(const char *sourceName, const char *targetName)
{
    const QString source = QString::fromLatin1(sourceName ? sourceName : "");
    if (!contains(source, 0))
        return false;
    const QStringList fields = getString(source).qstring().split(u',', Qt::KeepEmptyParts);
    float2Array array(int(fields.size()), 1, nullptr);
    for (int i = 0; i < int(fields.size()); ++i) {
        // The value stays 1.0 unless the field is a quotient with a nonzero denominator: "3/4"
        // gives 0.75, but "0.5" and "3/0" give 1.0. makeFloatArrayFromString uses 0.0 there
        // instead.
        double value = 1.0;
        const QStringList parts = fields[i].split(u'/', Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            const double numerator = parts[0].toDouble();
            const double denominator = parts[1].toDouble();
            if (denominator != 0.0)
                value = numerator / denominator;
        }
        array.set(0, i, value);
    }
    return setVariant(QString::fromLatin1(targetName ? targetName : ""), 0, QVariant::fromValue(array));
}

// ---------------------------------------------------------------------------------------------
// Debug listing

namespace {

const char kListHeader[] = "------- Option List -------------------------------------";
const char kListFooter[] = "---------------------------------------------------------\n\n";

struct ListedOption
{
    int id;
    QString name;
    QString section;
    QVariant value;
};

// Calls visit for every option the list holds, in slot order, with its value ready for
// listing; options whose value cannot be read are left out.
void walkHeldOptions(const BaseOptionList &list, const std::function<void(const ListedOption &)> &visit)
{
    for (int index = 0, n = list.maxOptions(); index < n; ++index) {
        int id, group;
        if (!list.getIdGroup(index, id, group) || !list.contains(id, group))
            continue;
        ListedOption option{id, list.getName(id, group), list.getGroup(id, group), QVariant()};
        bool ok = true;
        const int type = list.getType(id, group, ok);
        switch (type) {
        case OptionTable::eInt: option.value = list.getInt(id, group, ok); break;
        case OptionTable::eDouble: option.value = list.getDouble(id, group, ok); break;
        case OptionTable::eBool: option.value = list.getBool(id, group, ok); break;
        case OptionTable::eString: option.value = list.getString(id, group, ok).qstring(); break;
        case OptionTable::eVariant: {
            QVariant value = list.getVariant(id, group, ok);
            // Arrays are replaced by their text here because the listings print through
            // QVariant::toString, which knows nothing of these types.
            const QByteArray typeName = value.typeName();
            if (typeName == "int2Array")
                value = value.value<int2Array>().toString();
            else if (typeName == "float2Array")
                value = value.value<float2Array>().toString();
            option.value = value;
            break;
        }
        default: ok = false; break;
        }
        // ok now holds the result of the getter, or false for a type without a case.
        if (ok)
            visit(option);
    }
}

} // namespace

void BaseOptionList::printOptions() const
{
    // Each qDebug() statement ends its own line, so no "\n" is added here, unlike in the stream
    // operator below.
    qDebug() << kListHeader;
    walkHeldOptions(*this, [](const ListedOption &o) {
        qDebug() << "ID: " << o.id << "\tName: " << o.name << "\tGroup: " << o.section << "\tValue: "
                 << o.value.toString();
    });
    qDebug() << kListFooter;
}

QDebug operator<<(QDebug debug, const BaseOptionList &list)
{
    debug << kListHeader;
    // The callback writes to the caller's stream by reference, so the entries land between header
    // and footer.
    walkHeldOptions(list, [&debug](const ListedOption &o) {
        debug << "ID: " << o.id << "\tName: " << o.name << "\tGroup: " << o.section << "\tValue: "
              << o.value.toString() << "\n";
    });
    debug << kListFooter;
    return debug;
}
