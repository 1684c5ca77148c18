// Reader device state machine (stub while the protocol is written).
#include "simulator/readerdevice.h"
