// A tiny readerio stand-in built as a shared library, to prove the binding by name and the release
// after each run: its card counter starts again only when the library is really unloaded.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int cardsFed = 0;
char last = '\0';

int32_t put(char *buffer, const char *text)
{
    const size_t room = std::strlen(buffer);
    const size_t n = std::min(room, std::strlen(text));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t OmrVer(char *buffer)
{
    return put(buffer, "7.6.5.4.3");
}

__attribute__((visibility("default"))) int32_t OmrSend(char *buffer)
{
    last = buffer[0];
    if (last == 'S') {
        // The format library is looked for in the current folder.
        std::FILE *f = std::fopen("def.fom", "rb");
        if (!f)
            return 1;
        std::fclose(f);
        return 0;
    }
    if (last == '/')
        ++cardsFed;
    return 0;
}

__attribute__((visibility("default"))) int32_t OmrGet(char *buffer)
{
    char text[32];
    if (last == '/')
        return put(buffer, cardsFed <= 2 ? "OK" : "16");
    if (last == '0') {
        std::snprintf(text, sizeof text, "A%04d", cardsFed);
        return put(buffer, text);
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t TmOmrGetStatu(char *buffer)
{
    return put(buffer, cardsFed == 1 ? "OK" : "01");
}

__attribute__((visibility("default"))) int32_t TmOmrGetValue(char *buffer)
{
    return put(buffer, "0000012345");
}
}
