#pragma once

#include <exception>
#include <stdexcept>

namespace qtless {
class QString;
}

// The engine's one exception type: a runtime error carrying one 8-bit message. Engine code
// reports every failure by throwing it; the exported functions turn it into a result and a line.
class JEx : public std::runtime_error
{
public:
    explicit JEx(const qtless::QString &message);
    explicit JEx(const char *message);
    ~JEx() override;
};

// Rethrows an exception caught on another thread as a JEx, keeping its text: a JEx as it is,
// another standard exception with its what(), anything else as "Unknown error". A null pointer
// returns at once.
void rethrowAsJEx(const std::exception_ptr &error);
