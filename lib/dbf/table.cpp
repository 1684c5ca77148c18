// Stub: the engine is being written.
#include "dbf/table.h"

namespace dbf {
} // namespace dbf
