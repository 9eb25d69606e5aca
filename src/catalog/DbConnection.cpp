/*
 * Gives the exclusive lock empty defaults, which connection classes may override.
 */
#include "DbConnection.h"

DbConnection::~DbConnection() = default;

void DbConnection::lockExclusive() {}

void DbConnection::unlockExclusive() {}
