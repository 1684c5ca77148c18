// Barcode curve rendering.
#include "simulator/readerdevice.h"
