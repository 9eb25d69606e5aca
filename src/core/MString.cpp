/*
 * Keeps text in a heap QString that each object owns alone, and derives 8-bit copies of it only on
 * request. Assignments, appends and the other in-place edits just set a stale flag. latin1() and
 * local8Bit() take the class-wide lock, let refreshCaches() convert if the flag is set, and return
 * pointers into the object's own byte arrays.
 */
#include "MString.h"

#include <QDir>

#include <mutex>

namespace {
std::recursive_mutex &stringLock()
{
    // Built on the first call, so strings with static lifetime can use it during start-up.
    static std::recursive_mutex lock;
    return lock;
}
} // namespace

MString::MString() : m_text(new QString) {}
MString::MString(const QString &text) : m_text(new QString(text)) {}
MString::MString(const char *text) : m_text(new QString(QString::fromLatin1(text))) {}
MString::MString(const MString &other) : m_text(new QString(*other.m_text)) {}
MString::MString(MString &&other) noexcept : m_text(new QString(std::move(*other.m_text))) {}
MString::~MString() { delete m_text; }

MString &MString::operator=(const MString &other)
{
    if (this != &other) {
        *m_text = *other.m_text;
        markStale();
    }
    return *this;
}

MString &MString::operator=(MString &&other) noexcept
{
    if (this != &other) {
        // The texts change owners but the cached bytes stay behind, so both objects must rebuild
        // theirs.
        std::swap(m_text, other.m_text);
        markStale();
        other.markStale();
    }
    return *this;
}

MString &MString::operator=(const QString &text)
{
    *m_text = text;
    markStale();
    return *this;
}

MString &MString::operator=(const char *text)
{
    *m_text = QString::fromLatin1(text);
    markStale();
    return *this;
}

bool MString::isEmpty() const
{
    std::lock_guard guard(stringLock());
    return m_text->isEmpty();
}

bool MString::isNull() const { return isEmpty(); }

int MString::findRev(QChar c) const { return int(m_text->lastIndexOf(c)); }

void MString::chop(int n)
{
    std::lock_guard guard(stringLock());
    // On "abc", chop(5) empties the text, chop(1) leaves "ab", and zero or a negative n removes
    // nothing.
    if (n >= m_text->length())
        m_text->clear();
    else if (n > 0)
        m_text->chop(n);
    markStale();
}

MString &MString::operator+=(const MString &other)
{
    m_text->append(*other.m_text);
    markStale();
    return *this;
}

MString &MString::operator+=(const QString &text)
{
    m_text->append(text);
    markStale();
    return *this;
}

MString &MString::operator+=(const char *text)
{
    m_text->append(QString::fromLatin1(text));
    markStale();
    return *this;
}

bool MString::operator<(const MString &other) const
{
    std::lock_guard guard(stringLock());
    return QString::compare(*m_text, *other.m_text, Qt::CaseSensitive) < 0;
}

void MString::refreshCaches() const
{
    // Callers hold stringLock(). One flag covers both forms, so they are rebuilt together and
    // earlier pointers survive while it is clear.
    if (!m_stale)
        return;
    m_latin1 = m_text->toLatin1();
    m_local8Bit = m_text->toLocal8Bit();
    m_stale = false;
}

const char *MString::latin1() const
{
    std::lock_guard guard(stringLock());
    refreshCaches();
    return m_latin1.constData();
}

const char *MString::local8Bit() const
{
    std::lock_guard guard(stringLock());
    refreshCaches();
    return m_local8Bit.constData();
}

void MString::convertSeparators()
{
    std::lock_guard guard(stringLock());
    *m_text = QDir::toNativeSeparators(*m_text);
    // Set even if no character changed, so the next 8-bit request rebuilds the arrays.
    markStale();
}

void MString::convertSeparatorsTOQT()
{
    std::lock_guard guard(stringLock());
    *m_text = QDir::fromNativeSeparators(*m_text);
    markStale();
}

// Bytes above 127 are compared as Latin-1, not in the local encoding.
bool operator==(const MString &s, const char *text) { return s.qstring() == QLatin1String(text); }
bool operator!=(const MString &s, const char *text) { return !(s == text); }

MString operator+(const MString &a, const MString &b)
{
    MString r(a);
    r += b;
    return r;
}
