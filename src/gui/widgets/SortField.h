#pragma once

#include <QString>
#include <QVariant>

// One way the thumbnail browser can order what it shows: the label of the sort combo, how the
// key is to be read and the key itself. A plain value.
class SortField
{
public:
    // How data() is read by the thumbnail filter.
    enum Type {
        // An expression over the entry's Container row (alias C): the user's own order.
        ContainerColumn = 0,
        // An expression over the entry's Version row (alias V).
        VersionColumn = 1,
        // The name of an EXIF field: the value of the metadata node "Root of All Meta;EXIF;<name>".
        ExifField = 2,
    };

    SortField(const QString &label, Type type, const QVariant &data) : m_label(label), m_type(type), m_data(data) {}

    const QString &label() const { return m_label; }
    Type type() const { return m_type; }
    const QVariant &data() const { return m_data; }

private:
    QString m_label;
    Type m_type;
    QVariant m_data;
};
