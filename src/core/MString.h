#pragma once

#include <QByteArray>
#include <QString>

// The program's string. It keeps its text as a Qt string on the heap and caches two 8-bit
// forms (Latin-1 and the local encoding) that are rebuilt on demand after a change. The caches
// are rebuilt under one class-wide lock, so the C strings that latin1() and local8Bit() hand
// out stay valid until the string itself changes.
class MString
{
public:
    MString();
    MString(const QString &text);
    MString(const char *text); // 8-bit text read as Latin-1
    MString(const MString &other);
    MString(MString &&other) noexcept;
    ~MString();

    MString &operator=(const MString &other);
    MString &operator=(MString &&other) noexcept;
    MString &operator=(const QString &text);
    MString &operator=(const char *text);

    operator QString() const { return *m_text; }
    const QString &qstring() const { return *m_text; }

    int length() const { return int(m_text->length()); }
    bool isEmpty() const;
    bool isNull() const; // no characters, the same test as isEmpty

    // Position of the last occurrence of c, or -1.
    int findRev(QChar c) const;
    // Removes the last n characters (all of them when n is at least the length).
    void chop(int n);

    MString &operator+=(const MString &other);
    MString &operator+=(const QString &text);
    MString &operator+=(const char *text);

    bool operator==(const MString &other) const { return *m_text == *other.m_text; }
    bool operator!=(const MString &other) const { return *m_text != *other.m_text; }
    // UTF-16 code unit order, case-sensitive: the order of Qt strings.
    bool operator<(const MString &other) const;

    // Cached 8-bit forms, valid until the string changes or is destroyed.
    const char *latin1() const;
    const char *local8Bit() const;

    // UTF-16 text; ucs2() is zero-terminated.
    const QChar *unicode() const { return m_text->unicode(); }
    const ushort *ucs2() const { return m_text->utf16(); }

    // Path separators to the platform's form, and to Qt's forward slashes. Both are "/" here,
    // so neither changes a character; they only mark the cached forms stale.
    void convertSeparators();
    void convertSeparatorsTOQT();

private:
    void markStale() { m_stale = true; }
    void refreshCaches() const;

    QString *m_text;
    mutable QByteArray m_latin1;
    mutable QByteArray m_local8Bit;
    mutable bool m_stale = true;
};

bool operator==(const MString &s, const char *text);
bool operator!=(const MString &s, const char *text);
MString operator+(const MString &a, const MString &b);
