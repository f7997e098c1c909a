// A child program for the process tests: child CODE [SLEEP_MS] sleeps, then
// exits with CODE.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc > 2) ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0)));
    return argc > 1 ? static_cast<int>(std::strtoul(argv[1], nullptr, 0)) : 0;
}
