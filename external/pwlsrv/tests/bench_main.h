// The start of a test run inside update_bench.py: the bench folder and the
// stand-in installer from the command line, the server from the environment,
// and the bench's test key trusted in place of the release key.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "external/pwlsrv/accepted_mark.h"
#include "external/pwlsrv/tests/test_key.h"

struct BenchRun {
    std::string bench, installer, server;
};

// A test that starts from a fresh database forgets the last accepted
// manifest in the registry too, where the engine also keeps it.
inline void ForgetAcceptedManifests() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) ::RegDeleteKeyA(root, pwl::AcceptedMarkKey("keepmark").c_str());
}

// Trusts the bench's test key (keys\test.keyblob); false when there is none.
inline bool TrustBenchKey(const std::string& bench) {
    std::ifstream key(bench + "\\keys\\test.keyblob", std::ios::binary);
    std::vector<std::uint8_t> blob((std::istreambuf_iterator<char>(key)), std::istreambuf_iterator<char>());
    if (blob.empty()) {
        std::fprintf(stderr, "no test key in %s\\keys\n", bench.c_str());
        return false;
    }
    pwl::SetTrustedKeyForTesting(blob);
    return true;
}

// False (after saying why) when the run was not started by the bench.
inline bool StartBenchRun(int argc, char** argv, BenchRun& run) {
    const char* server = std::getenv("KM_PWL_SERVER");
    if (argc < 3 || !server) {
        std::fprintf(stderr, "usage: KM_PWL_SERVER=http://... %s BENCH-FOLDER INSTALLER.EXE\n", argv[0]);
        return false;
    }
    run.bench = argv[1];
    run.installer = argv[2];
    run.server = server;
    return TrustBenchKey(run.bench);
}
