#include "CurveArrays.h"

#include "BaseOptionList.h"
#include "VariantToString.h"

#include <QDataStream>
#include <QDebug>
#include <QStringList>

int int2Array::s_vtype = 0;
int float2Array::s_vtype = 0;
int double2Array::s_vtype = 0;

namespace {

void logOversize(const char *type, int rows, int cols)
{
    qDebug().noquote() << QStringLiteral("%1 - refused a shape of %2 x %3 cells")
                              .arg(QLatin1String(type))
                              .arg(rows)
                              .arg(cols);
}

// Reads the shape of a text form into the cells. Answers false when the text is refused as a
// whole (the array is then unchanged); rowsOk tells whether the row count was a number.
// On success the cells are filled by fill(fields, first cell field index).
template <typename T, typename Fill>
bool parseText(const char *type, curvearray::Cells<T> &cells, const QString &text, bool &rowsOk, Fill fill)
{
    rowsOk = false;
    if (text.isEmpty())
        return false;
    const QStringList fields = text.split(u',', Qt::KeepEmptyParts);
    if (fields.size() < 2)
        return false; // a row count without a column count
    const int rowsRead = fields[0].toInt(&rowsOk, 10);
    const unsigned short rows = static_cast<unsigned short>(rowsRead);
    const unsigned short cols = static_cast<unsigned short>(fields[1].toInt(nullptr, 10));
    if (qint64(rows) * cols > curvearray::kMaxCells) {
        logOversize(type, rows, cols);
        return false;
    }
    if (qint64(rows) * cols == 0) {
        cells.setEmptyShape(rows, cols);
        return true;
    }
    cells.reshape(rows, cols);
    // Fields beyond the cells are ignored; cells without a field stay 0.
    const int n = std::min(cells.cellCount(), int(fields.size()) - 2);
    T *data = cells.data();
    for (int i = 0; i < n; ++i)
        data[i] = fill(fields[i + 2]);
    return true;
}

template <typename T, typename Format>
QString formatText(const curvearray::Cells<T> &cells, Format format)
{
    QString text = QString::asprintf("%i,%i", int(cells.rows()), int(cells.cols()));
    const int n = cells.data() ? cells.cellCount() : 0;
    for (int i = 0; i < n; ++i) {
        text += u',';
        text += format(cells.data()[i]);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// int2Array

int2Array::int2Array(int rows, int cols, const unsigned short *buffer)
{
    if (!m_cells.reshape(rows, cols)) {
        logOversize("int2Array", rows, cols);
        return;
    }
    if (buffer)
        std::copy(buffer, buffer + m_cells.cellCount(), m_cells.data());
}

bool int2Array::resize(unsigned short rows, unsigned short cols)
{
    if (m_cells.reshape(rows, cols))
        return true;
    logOversize("int2Array", rows, cols);
    return false;
}

QString int2Array::toString() const
{
    return formatText(m_cells, [](unsigned short v) { return QString::number(v); });
}

void int2Array::setString(const QString &text, bool &ok)
{
    bool rowsOk = false;
    const bool taken = parseText("int2Array", m_cells, text, rowsOk, [](const QString &field) {
        // Stored modulo 65536: -1 reads as 65535; a field that is no number as 0.
        return static_cast<unsigned short>(field.toInt(nullptr, 10));
    });
    ok = taken && rowsOk;
}

// ---------------------------------------------------------------------------------------------
// float2Array

float2Array::float2Array(int rows, int cols, const double *buffer)
{
    if (!m_cells.reshape(rows, cols)) {
        logOversize("float2Array", rows, cols);
        return;
    }
    if (buffer)
        std::copy(buffer, buffer + m_cells.cellCount(), m_cells.data());
}

bool float2Array::resize(unsigned short rows, unsigned short cols)
{
    if (m_cells.reshape(rows, cols))
        return true;
    logOversize("float2Array", rows, cols);
    return false;
}

QString float2Array::toString() const
{
    return formatText(m_cells, [](double v) { return QString::number(v, 'g', 6); });
}

void float2Array::setString(const QString &text, bool &ok)
{
    bool rowsOk = false;
    const bool taken = parseText("float2Array", m_cells, text, rowsOk,
                                 [](const QString &field) { return field.toDouble(); });
    if (!taken)
        ok = false;
}

// ---------------------------------------------------------------------------------------------
// Stream form

namespace {

// Reads the two counts; answers false (target to stay unchanged) for a zero count, a stream
// error or an oversized shape.
bool readShape(QDataStream &stream, quint16 &rows, quint16 &cols)
{
    stream >> rows >> cols;
    if (stream.status() != QDataStream::Ok || rows == 0 || cols == 0)
        return false;
    if (qint64(rows) * cols > curvearray::kMaxCells) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const int2Array &array)
{
    stream << quint16(array.rows()) << quint16(array.cols());
    for (int r = 0; r < array.rows(); ++r)
        for (int c = 0; c < array.cols(); ++c)
            stream << quint16(array.get(c, r));
    return stream;
}

QDataStream &operator>>(QDataStream &stream, int2Array &array)
{
    quint16 rows, cols;
    if (!readShape(stream, rows, cols))
        return stream;
    int2Array read;
    read.resize(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            quint16 v;
            stream >> v;
            read.set(c, r, v);
        }
    if (stream.status() == QDataStream::Ok)
        array = std::move(read);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const float2Array &array)
{
    stream << quint16(array.rows()) << quint16(array.cols());
    for (int r = 0; r < array.rows(); ++r)
        for (int c = 0; c < array.cols(); ++c)
            stream << float(array.get(c, r));
    return stream;
}

QDataStream &operator>>(QDataStream &stream, float2Array &array)
{
    quint16 rows, cols;
    if (!readShape(stream, rows, cols))
        return stream;
    float2Array read;
    read.resize(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            float v;
            stream >> v;
            read.set(c, r, double(v));
        }
    if (stream.status() == QDataStream::Ok)
        array = std::move(read);
    return stream;
}

// ---------------------------------------------------------------------------------------------
// Registration

void registerCurveArrayTypes()
{
    // Qt 6 takes the stream operators from the type itself when it is registered, so naming the
    // type is all the stream form needs.
    int2Array::s_vtype = qRegisterMetaType<int2Array>("int2Array");
    registerVariantToStringFunction(int2Array::s_vtype, &BaseOptionList::myVarToString);
    float2Array::s_vtype = qRegisterMetaType<float2Array>("float2Array");
    registerVariantToStringFunction(float2Array::s_vtype, &BaseOptionList::myVarToString);
    // A second name of the same type: variants streamed under it read back as float2Array.
    double2Array::s_vtype = qRegisterMetaType<float2Array>("double2Array");
    registerVariantToStringFunction(double2Array::s_vtype, &BaseOptionList::myVarToString);
}
