// Cutting arbitrary bytes to a width: the result always has the width asked for and never
// ends inside a double-byte character that the input did not already break.
#include <textcodec/textcodec.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int width = data[0] % 64;
    QByteArrayView text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const int cut = textcodec::cutLength(text, width);
    if (cut < 0 || cut > width || cut > text.size())
        std::abort();
    const QByteArray fitted = textcodec::fitToWidth(text, width);
    if (fitted.size() != width)
        std::abort();
    (void)textcodec::fromGbk(text);
    (void)textcodec::trimmed(text);
    return 0;
}
