// Our reader client library: the seven C entry points bound by name by markdesk and rdrprobe.
// Each takes a caller's zero-terminated buffer; a reply is written over it from the start and
// never past its current text length plus the terminator.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define READERIO_EXPORT __declspec(dllexport)
#else
#define READERIO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Version text: begins with a digit when a reader answers, with a letter when none does.
READERIO_EXPORT int32_t OmrVer(char *buffer);
// Sends one command line; 1 when an "S" format library was not transferred, else 0.
READERIO_EXPORT int32_t OmrSend(char *buffer);
// Writes the reply to the command just sent over the buffer.
READERIO_EXPORT int32_t OmrGet(char *buffer);
READERIO_EXPORT int32_t OmrS(char *buffer);
READERIO_EXPORT int32_t OmrG(char *buffer);
// "OK" when the last card carried a readable barcode, else "01", "03", "04" or "08".
READERIO_EXPORT int32_t TmOmrGetStatu(char *buffer);
// The barcode digits of the last card.
READERIO_EXPORT int32_t TmOmrGetValue(char *buffer);
}
