// Stands in for dsp_test/calbench in the machine test: notes where it was started, then stays
// running until the test lets it go (a file "release" in its folder), so the test can see that
// markdesk did not wait for it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main()
{
    namespace fs = std::filesystem;
    {
        std::ofstream started("started.tmp");
        started << fs::current_path().string();
    }
    fs::rename("started.tmp", "started");
    for (int i = 0; i < 1200 && !fs::exists("release"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream("ended") << "ok";
    return 0;
}
