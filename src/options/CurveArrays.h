#pragma once

#include <QMetaType>
#include <QString>

#include <vector>

class QDataStream;

namespace curvearray {

// Shapes come from sidecars, catalog rows and streams, so an array never holds more than this
// many cells; a larger shape is refused instead of allocating up to 65535 x 65535 cells.
inline constexpr int kMaxCells = 65536;

// The cell storage shared by the two curve arrays: rows of columns, row by row. Cells are
// addressed column first, row second. A cell outside the shape reads as the sentinel and is
// not written.
template <typename T>
class Cells
{
public:
    unsigned short rows() const { return m_rows; }
    unsigned short cols() const { return m_cols; }
    int cellCount() const { return int(m_rows) * int(m_cols); } // at most kMaxCells

    // True when (col, row) lies inside the shape.
    bool inside(int col, int row) const
    {
        return col >= 0 && row >= 0 && col < int(m_cols) && row < int(m_rows) && !m_data.empty();
    }
    T cell(int col, int row, T sentinel) const
    {
        return inside(col, row) ? m_data[size_t(row) * m_cols + size_t(col)] : sentinel;
    }
    void setCell(int col, int row, T value)
    {
        if (inside(col, row))
            m_data[size_t(row) * m_cols + size_t(col)] = value;
    }

    // Sets the shape and zeroes every cell. A shape above kMaxCells leaves an empty array and
    // answers false.
    bool reshape(int rows, int cols)
    {
        const unsigned short r = static_cast<unsigned short>(rows);
        const unsigned short c = static_cast<unsigned short>(cols);
        if (qint64(r) * c > kMaxCells) {
            clearCells();
            return false;
        }
        m_rows = r;
        m_cols = c;
        m_data.assign(size_t(r) * c, T());
        return true;
    }
    void clearCells()
    {
        m_rows = 0;
        m_cols = 0;
        m_data.clear();
        m_data.shrink_to_fit();
    }
    // A shape without cells (one count is 0): the counts are kept, no cell is readable.
    void setEmptyShape(unsigned short rows, unsigned short cols)
    {
        m_rows = rows;
        m_cols = cols;
        m_data.clear();
    }
    const T *data() const { return m_data.data(); }
    T *data() { return m_data.data(); }

    bool operator==(const Cells &other) const = default;

private:
    std::vector<T> m_data; // empty when the array has no cells
    unsigned short m_rows = 0;
    unsigned short m_cols = 0;
};

} // namespace curvearray

// A small two-dimensional array of 16-bit cells, held by variant options (the curves tool keeps
// its point counts, coordinates and levels in them; EXIF arrays use them too). It is a value:
// copies copy every cell. The text form is "rows,cols,cell,cell,..." row by row.
class int2Array
{
public:
    static constexpr unsigned short kSentinel = 0xffff;

    int2Array() = default;
    // Counts are cut to 16 bits; rows x cols cells are copied from the buffer (zero without
    // one). A shape above curvearray::kMaxCells gives an empty array.
    int2Array(int rows, int cols, const unsigned short *buffer);

    // Sets the shape; every cell becomes 0. Answers false (and leaves an empty array) for a
    // shape above curvearray::kMaxCells.
    bool resize(unsigned short rows, unsigned short cols);
    unsigned short rows() const { return m_cells.rows(); }
    unsigned short cols() const { return m_cells.cols(); }
    // The cell, or kSentinel for a position outside the array: a bad index from stored
    // settings is a bad value, not a programming error.
    unsigned short get(int col, int row) const { return m_cells.cell(col, row, kSentinel); }
    // Does nothing outside the array.
    void set(int col, int row, unsigned short value) { m_cells.setCell(col, row, value); }
    void clear() { m_cells.clearCells(); }

    QString toString() const;
    // Replaces shape and cells from the text form. ok is false for an empty or malformed text,
    // a row count that is no number, or an oversized shape; the array is unchanged for an
    // empty text, a text without a column count and an oversized shape.
    void setString(const QString &text, bool &ok);

    bool operator==(const int2Array &other) const = default;

    // The variant type id, set when the curve array types are registered.
    static int s_vtype;

private:
    curvearray::Cells<unsigned short> m_cells;
};

// The same array with double cells (the curves' gamma values, rational EXIF fields). Its
// stream form keeps single precision only.
class float2Array
{
public:
    static constexpr double kSentinel = -1.0;

    float2Array() = default;
    float2Array(int rows, int cols, const double *buffer);

    bool resize(unsigned short rows, unsigned short cols);
    unsigned short rows() const { return m_cells.rows(); }
    unsigned short cols() const { return m_cells.cols(); }
    double get(int col, int row) const { return m_cells.cell(col, row, kSentinel); }
    void set(int col, int row, double value) { m_cells.setCell(col, row, value); }
    void clear() { m_cells.clearCells(); }

    QString toString() const;
    // As int2Array::setString, except that ok is not set from the row count: a row count that
    // is no number reads as 0 and leaves ok as the caller set it.
    void setString(const QString &text, bool &ok);

    bool operator==(const float2Array &other) const = default;

    static int s_vtype;

private:
    curvearray::Cells<double> m_cells;
};

// "double2Array" is a second name of the float2Array variant type; this only holds its id,
// which equals float2Array::s_vtype once registered.
struct double2Array
{
    static int s_vtype;
};

// Stream form: rows and columns as 16-bit counts, then the cells row by row (16-bit values, or
// single-precision values through the stream's float operator). A stream whose counts are 0,
// ask for more than curvearray::kMaxCells cells (marked ReadCorruptData) or end early leaves
// the target unchanged.
QDataStream &operator<<(QDataStream &stream, const int2Array &array);
QDataStream &operator>>(QDataStream &stream, int2Array &array);
QDataStream &operator<<(QDataStream &stream, const float2Array &array);
QDataStream &operator>>(QDataStream &stream, float2Array &array);

Q_DECLARE_METATYPE(int2Array)
Q_DECLARE_METATYPE(float2Array)

// Registers the curve array types with the variant system under "int2Array", "float2Array"
// and the alias "double2Array", stores their ids and registers their to-text function. The
// factory option table does it at start-up; repeating it changes nothing.
void registerCurveArrayTypes();
