// Benchmark (not a test): one large package through the engine, check,
// download and SHA-256 verification, then the verification alone.
//   pwlsrv_bench.exe SERVER-URL WORK-FOLDER
// WORK-FOLDER holds keys\test.keyblob and gets dimpls\, data\, downloads\.
// Prints "wall= user= system= bytes= hashwall= hashbytes= checkwall=" on one
// line (checkwall: the part of wall before the download started).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "external/pwlsrv/crypto.h"
#include "external/pwlsrv/pwlsrv.h"
#include "external/pwlsrv/tests/test_key.h"

namespace {

// FILETIME counts 100-nanosecond units, so dividing the 64-bit value by 1e7 gives seconds; e.g.
// 25,000,000 units is 2.5 s.
double Seconds(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<double>(v.QuadPart) / 1e7;
}

// Cumulative CPU time of this process; main reads it before and after the run and prints the
// differences.
void CpuTimes(double& user, double& system) {
    FILETIME created, ended, kernel, usertime;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &usertime);
    user = Seconds(usertime);
    system = Seconds(kernel);
}

// High-resolution clock in seconds; only the difference between two calls is used.
double Now() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pwlsrv_bench SERVER-URL WORK-FOLDER\n");
        return 2;
    }
    const std::string work = argv[2];
    std::ifstream keyFile(work + "\\keys\\test.keyblob", std::ios::binary);
    // Reads the key file's whole contents as bytes.
    std::vector<std::uint8_t> key((std::istreambuf_iterator<char>(keyFile)), std::istreambuf_iterator<char>());
    pwl::SetTrustedKeyForTesting(key);
    // CreateDirectoryA fails harmlessly when a folder already exists; deleting the database and
    // the earlier download makes each run start empty and download again.
    for (const char* sub : {"\\dimpls", "\\data", "\\downloads"}) ::CreateDirectoryA((work + sub).c_str(), nullptr);
    ::DeleteFileA((work + "\\data\\pwldb.dat").c_str());
    ::DeleteFileA((work + "\\downloads\\big-2.0.exe").c_str());
    // Writes an ini naming product big and uninstall key KmBenchBig, which is then created in HKLM
    // with DisplayVersion "1.0" so the inventory finds an installed version of the product.
    std::ofstream(work + "\\dimpls\\big.ini") << "[Product]\r\nProduct=big\r\nUninstallKey=KmBenchBig\r\n";
    // DisplayVersion's length 4 counts the three characters plus the terminator.
    HKEY uninstall = nullptr;
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmBenchBig", 0,
                      nullptr, 0, KEY_WRITE, nullptr, &uninstall, nullptr);
    ::RegSetValueExA(uninstall, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
    ::RegCloseKey(uninstall);

    double user0, system0, user1, system1;
    CpuTimes(user0, system0);
    // Timing starts before the server is built, so wall and checkwall include configuration and
    // Initialize.
    const double start = Now();
    PWLServer server;
    server.GetInventoryManager()->pluginDirectory = (work + "\\dimpls").c_str();
    server.GetDatabase()->SetDBPath((work + "\\data\\pwldb.dat").c_str());
    server.SetLogBase((work + "\\data").c_str());
    server.GetDistributionManager()->SetBaseServletURL(argv[1]);
    server.GetDistributionManager()->SetBaseDownloadDirectory((work + "\\downloads\\").c_str());
    PWLDownload* download = nullptr;
    HANDLE done = nullptr;
    // Each step runs only while result stays zero, so the first nonzero code skips the rest and is
    // printed with its text.
    unsigned long result = server.Initialize();
    if (!result) result = server.GetDistributionManager()->CheckForDistributions();
    if (!result) result = server.GetDistributionManager()->CreateDownload("big-2.0", &download);
    // Ends the check-and-create phase; checked - start is printed as checkwall.
    const double checked = Now();
    // done receives a handle that main waits on until the download ends, then closes.
    if (!result) result = download->StartDownload(nullptr, nullptr, 500, true, &done);
    if (result) {
        std::fprintf(stderr, "engine: %lu (%s)\n", result, PWLResultText(result));
        return 1;
    }
    ::WaitForSingleObject(done, INFINITE);
    ::CloseHandle(done);
    const double wall = Now() - start;
    CpuTimes(user1, system1);
    // Any status other than 8 is reported as a failed download.
    if (download->status != 8) {
        std::fprintf(stderr, "download ended with status %lu\n", download->status.load());
        return 1;
    }
    const unsigned long size = download->distribution->GetDownloadSize();

    HANDLE file = ::CreateFileA(download->localFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    pwl::Sha256Digest digest{};
    std::uint64_t hashed = 0;
    pwl::HashFile(file, ~0ull, digest, hashed);  // once to warm the cache
    const double hashStart = Now();
    // Only this second pass is timed, giving hashwall; hashed is the byte count HashFile reports
    // for it.
    pwl::HashFile(file, ~0ull, digest, hashed);
    const double hashWall = Now() - hashStart;
    ::CloseHandle(file);
    server.Terminate();
    // bytes is the distribution's download size, while hashbytes is what HashFile read from the
    // local file.
    std::printf("wall=%.3f user=%.3f system=%.3f bytes=%lu hashwall=%.3f hashbytes=%llu checkwall=%.3f\n", wall,
                user1 - user0, system1 - system0, size, hashWall, static_cast<unsigned long long>(hashed),
                checked - start);
    return 0;
}
