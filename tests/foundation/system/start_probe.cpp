// A program that starts the class library's system layer: the start-up
// tests run it with the environments they check.
#include <cstdio>
#include <cstdlib>

#include "PrefAccess.h"
#include "SysTimer.h"
#include "System.h"

int main(int argc, char** argv) {
    ETInit(argc, argv);
    std::printf("started %s on %s\n", ProgramName(), gSystem->PlatformName());
    std::printf("Test.Key=%s Flag=%d\n", GetPrefString("Test.Key", "-"), GetPrefInt("Flag", 0));
    if (std::getenv("QUARN_PROBE_RESOURCE")) {
        const char* dir = gSystem->ResourceDirectory();
        std::printf("resource %s\n", dir ? dir : "(none)");
    }
    if (std::getenv("QUARN_PROBE_TICK")) {
        // The tick outlives the system object.
        SysTimer timer;
        timer.SetInterval(1);
        timer.Start();
        DeleteSystem();
        std::printf("waited %d\n", timer.Wait(0));
    }
    return 0;
}
