#pragma once

#include <QString>

#include <ostream>

// Readable strings in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
