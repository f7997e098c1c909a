// SHA-256 and RSA signature checks through CryptoAPI (the RSA and AES
// provider, which Windows XP SP3 has).
#pragma once
#include <windows.h>
#include <wincrypt.h>

// XP SP3's RSA and AES provider has SHA-256; the headers hide it below Vista.
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

#include <cstdint>
#include <string_view>
#include <vector>

#include "external/pwlsrv/core/encoding.h"

namespace pwl {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    bool ok() const { return hash_ != 0; }
    bool Update(const void* data, std::size_t size);
    bool Finish(Sha256Digest& digest);

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

// Hashes an open file from its start; false on a read error or when it holds
// more than maxSize bytes. size receives the byte count.
bool HashFile(HANDLE file, std::uint64_t maxSize, Sha256Digest& digest, std::uint64_t& size);

// RSA PKCS #1 v1.5 with SHA-256 over body. keyBlob is a CryptoAPI
// PUBLICKEYBLOB; signature is as RSA writes it, most significant byte first.
bool VerifyRsaSha256(const std::vector<std::uint8_t>& keyBlob, std::string_view body,
                     const std::vector<std::uint8_t>& signature);

}  // namespace pwl
