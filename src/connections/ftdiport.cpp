/*
 * Defines the virtual destructor, so deleting through an FtdiPort pointer destroys the derived
 * port.
 */
#include "connections/ftdiport.h"

FtdiPort::~FtdiPort() = default;
