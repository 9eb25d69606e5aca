#pragma once

namespace qtless {

// A byte array whose copies share one block: the block starts with its share count and the
// bytes follow it. There is no copy-on-write (a write through one copy shows in all), and the
// count is not atomic, so the copies of one block stay on one thread. An array may instead
// point at bytes it does not own (setRawData).
class QByteArray
{
public:
    QByteArray() = default;
    // A new block of n bytes, not initialised.
    explicit QByteArray(int n);
    QByteArray(const QByteArray &other);
    QByteArray &operator=(const QByteArray &other);
    ~QByteArray();

    int size() const { return m_size; }
    char *data() const { return m_data; }

    // Lets go of the block and points at n bytes that stay the caller's.
    void setRawData(char *bytes, unsigned n);
    void resetRawData(char *bytes, unsigned n);

private:
    void release();

    char *m_block = nullptr;
    char *m_data = nullptr;
    int *m_shareCount = nullptr;
    int m_size = 0;
};

// A byte array that hands out shared copies of itself.
class QBuffer
{
public:
    QByteArray buffer() const { return m_array; }

private:
    QByteArray m_array;
};

} // namespace qtless
