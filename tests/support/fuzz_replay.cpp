// Replay driver for fuzz targets in the normal build: runs every seed file and a fixed set of
// deterministic mutations of it (truncations, bit flips, byte stomps) through the entry point.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void runOne(const std::vector<uint8_t> &buf)
{
    // Copy into an exactly sized heap block so an over-read is visible to sanitizers.
    std::vector<uint8_t> exact(buf);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

int main(int argc, char **argv)
{
    std::mt19937 rng(12345);
    size_t runs = 0;
    for (int a = 1; a < argc; ++a) {
        std::filesystem::path root(argv[a]);
        if (!std::filesystem::exists(root)) {
            std::fprintf(stderr, "no seed folder %s\n", argv[a]);
            return 2;
        }
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), {});
            runOne(seed);
            ++runs;
            for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64) {
                runOne(std::vector<uint8_t>(seed.begin(), seed.begin() + cut));
                ++runs;
            }
            for (int i = 0; i < 2000 && !seed.empty(); ++i) {
                std::vector<uint8_t> m(seed);
                int edits = 1 + int(rng() % 4);
                for (int e = 0; e < edits; ++e) {
                    size_t pos = rng() % m.size();
                    if (rng() % 2)
                        m[pos] ^= uint8_t(1u << (rng() % 8));
                    else
                        m[pos] = uint8_t(rng());
                }
                runOne(m);
                ++runs;
            }
        }
    }
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}
