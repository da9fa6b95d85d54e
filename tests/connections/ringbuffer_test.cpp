#include "connections/ringbuffer.h"
