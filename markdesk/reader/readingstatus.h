// What the reading loops (reading, finding, counting) do with a status other than "OK" and "16".
#pragma once

#include "data/readerstatus.h"

#include <QByteArray>

namespace reader {

// The reader status table's reaction; a status the table does not know goes on with the next
// card as the table says, but with a message, so that a card fed without being read is never
// passed over in silence.
examdata::StatusReaction loopReaction(const QByteArray &status);

} // namespace reader
