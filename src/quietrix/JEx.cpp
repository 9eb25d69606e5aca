/*
 * Builds the engine's exception from either string type and converts captured exceptions by
 * rethrowing them and catching by type.
 */
#include "JEx.h"

#include "QtlessString.h"

JEx::JEx(const qtless::QString &message) : std::runtime_error(message.utf8()) {}

// A null message becomes an empty text, since std::runtime_error needs a valid string.
JEx::JEx(const char *message) : std::runtime_error(message ? message : "") {}

JEx::~JEx() = default;

void rethrowAsJEx(const std::exception_ptr &error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const JEx &) {
        throw;
    } catch (const std::exception &e) {
        throw JEx(e.what());
    } catch (...) {
        throw JEx("Unknown error");
    }
}
