/*
 * Keeps the defaulted constructor and destructor out of the header.
 */
#include "connections/connection.h"

Connection::Connection() = default;
Connection::~Connection() = default;
