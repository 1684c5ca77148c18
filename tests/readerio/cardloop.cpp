// A marking program's card loop over readerio, for the kill test: loads "def.fom" from the
// current folder, then reads cards until the feeder is empty, printing "card N" or "status XX"
// for each. The reader is found as markdesk finds it (commprot.txt, $READER_PORT_DIR).
#include "readerio.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string call(int32_t (*f)(char *), const std::string &text)
{
    std::string buffer = text;
    buffer.push_back('\0');
    f(buffer.data());
    return std::string(buffer.c_str());
}

} // namespace

int main()
{
    call(OmrSend, "S def.fom");
    for (long n = 1;; ++n) {
        call(OmrSend, "/ ");
        const std::string status = call(OmrGet, "/ ");
        if (status.compare(0, 2, "OK") != 0) {
            std::printf("status %s\n", status.c_str());
            return status.compare(0, 2, "16") == 0 ? 0 : 1;
        }
        const std::string request = "001" + std::string(250, ' ') + "/";
        call(OmrSend, request);
        const std::string data = call(OmrGet, request);
        call(OmrSend, "-/");
        std::printf("card %ld %s\n", n, data.c_str());
        std::fflush(stdout);
    }
}
