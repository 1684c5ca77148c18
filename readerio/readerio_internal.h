// Test seam of readerio: the link it builds on, with a replaceable port factory.
#pragma once

#include "omrlink/link.h"

namespace readerio {

// Replaces how ports are opened (tests pass in-memory ports); closes any open reader so the
// next call searches again.
void setPortFactoryForTesting(omr::Link::PortFactory factory);
// Closes the reader; the next call opens it again.
void resetForTesting();

} // namespace readerio
