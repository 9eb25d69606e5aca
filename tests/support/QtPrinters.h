#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest-printers.h>

#include <ostream>

// Readable values in test failures. Without these GoogleTest prints a Qt value as its object's
// bytes ("24-byte object <01-00 …>") or, for a QString, as a pointer. Found through argument-
// dependent look-up, so every test source that includes TestSupport.h gets them; a container of
// these (QStringList, QList<QRect>) prints its elements with them too.

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    // Binary data stays legible: printable ASCII as is, the rest as \xNN.
    *os << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
            *os << c;
        } else {
            static const char digits[] = "0123456789abcdef";
            *os << "\\x" << digits[u >> 4] << digits[u & 15];
        }
    }
    *os << "\" (" << bytes.size() << " bytes)";
}

inline void PrintTo(const QVariant &value, std::ostream *os)
{
    if (!value.isValid()) {
        *os << "QVariant(invalid)";
        return;
    }
    *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ')';
}

inline void PrintTo(const QModelIndex &index, std::ostream *os)
{
    if (!index.isValid()) {
        *os << "QModelIndex(invalid)";
        return;
    }
    *os << "QModelIndex(row " << index.row() << ", column " << index.column() << ", \""
        << index.data().toString().toStdString() << "\")";
}

inline void PrintTo(const QPersistentModelIndex &index, std::ostream *os)
{
    PrintTo(QModelIndex(index), os);
}

inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "QPoint(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << "QPointF(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize &s, std::ostream *os)
{
    *os << "QSize(" << s.width() << " x " << s.height() << ')';
}

inline void PrintTo(const QSizeF &s, std::ostream *os)
{
    *os << "QSizeF(" << s.width() << " x " << s.height() << ')';
}

inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QColor &c, std::ostream *os)
{
    if (!c.isValid()) {
        *os << "QColor(invalid)";
        return;
    }
    *os << "QColor(" << c.name(QColor::HexArgb).toStdString() << ')';
}

inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << "QDateTime(" << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid")) << ')';
}

inline void PrintTo(const QDate &d, std::ostream *os)
{
    *os << "QDate(" << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid")) << ')';
}

inline void PrintTo(const QUrl &url, std::ostream *os)
{
    *os << "QUrl(\"" << url.toString().toStdString() << "\")";
}

// A failed EXPECT_EQ(qstring, "text") prints its C string side as a pointer unless GoogleTest is
// told the other side is a string: it does so for std::string only. These say it for the Qt
// types a C string (or a u"" literal) is compared with, so both sides print as text.
#define LUMORA_FORMAT_C_STRING_AS_STRING(CharType, QtType)                                          \
    template <>                                                                                   \
    class testing::internal::FormatForComparison<CharType *, QtType>                              \
    {                                                                                             \
    public:                                                                                       \
        static ::std::string Format(CharType *value) { return ::testing::PrintToString(value); } \
    }

LUMORA_FORMAT_C_STRING_AS_STRING(char, QString);
LUMORA_FORMAT_C_STRING_AS_STRING(const char, QString);
LUMORA_FORMAT_C_STRING_AS_STRING(char16_t, QString);
LUMORA_FORMAT_C_STRING_AS_STRING(const char16_t, QString);
LUMORA_FORMAT_C_STRING_AS_STRING(char, QByteArray);
LUMORA_FORMAT_C_STRING_AS_STRING(const char, QByteArray);
LUMORA_FORMAT_C_STRING_AS_STRING(char, QVariant);
LUMORA_FORMAT_C_STRING_AS_STRING(const char, QVariant);

#undef LUMORA_FORMAT_C_STRING_AS_STRING
