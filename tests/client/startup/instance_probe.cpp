// Stand-in for the client in the single-instance test: "hold" waits to be found, "check"
// prints the id of another instance (0 for none).
#include "client/startup/instancecheck.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0) {
        std::puts("holding");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(30)); // the test ends it sooner
        return 0;
    }
    std::printf("%lld\n", static_cast<long long>(parvane::findOtherInstance()));
    return 0;
}
