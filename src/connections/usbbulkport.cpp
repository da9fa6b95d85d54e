/*
 * Defines the port interface's virtual destructor out of line, in one place.
 */
#include "connections/usbbulkport.h"

UsbBulkPort::~UsbBulkPort() = default;
