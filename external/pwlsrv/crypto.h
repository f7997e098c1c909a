// SHA-256 and RSA signature checks through CryptoAPI (the RSA and AES
// provider, which Windows XP SP3 has).
#pragma once
#include <windows.h>
#include <wincrypt.h>

// XP SP3's RSA and AES provider has SHA-256; the headers hide it below Vista.
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "external/pwlsrv/core/encoding.h"
#include "win32/sync.h"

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

// SHA-256 of a stream, hashed on a thread of its own while the caller fills
// the next piece: a download then takes about as long as the slower of
// receiving and hashing rather than their sum. One caller thread: Piece,
// fill it, Hand; then Finish. Without a thread (none could be started) the
// pieces are hashed as they are handed.
class BackgroundSha256 {
public:
    static constexpr std::size_t kPieceSize = 256 * 1024;

    BackgroundSha256();
    // Drops what is still queued and waits for the thread.
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;
    bool ok() const { return hash_.ok(); }
    // The next piece to fill, kPieceSize bytes; waits while every piece is
    // still queued. Null once hashing failed.
    char* Piece();
    // Queues the piece from Piece with its first count bytes; false once
    // hashing failed.
    bool Hand(std::size_t count);
    // Waits until every piece handed is hashed; false when one failed.
    bool Drain();
    bool Finish(Sha256Digest& digest) { return Drain() && hash_.Finish(digest); }

private:
    static constexpr unsigned kPieces = 4;  // a power of two: the counters wrap
    void Run();
    char* Slot(unsigned index) { return buffer_.data() + (index % kPieces) * kPieceSize; }

    Sha256 hash_;
    std::vector<char> buffer_;
    std::size_t sizes_[kPieces] = {};
    std::atomic<unsigned> handed_{0}, hashed_{0};
    std::atomic<bool> closing_{false}, dropping_{false}, failed_{false};
    win::Event queued_{win::Event::Auto}, freed_{win::Event::Auto};
    win::Thread thread_;
};

// Hashes an open file from its start; false on a read error or when it holds
// more than maxSize bytes. size receives the byte count.
bool HashFile(HANDLE file, std::uint64_t maxSize, Sha256Digest& digest, std::uint64_t& size);

// RSA PKCS #1 v1.5 with SHA-256 over body. keyBlob is a CryptoAPI
// PUBLICKEYBLOB; signature is as RSA writes it, most significant byte first.
bool VerifyRsaSha256(const std::vector<std::uint8_t>& keyBlob, std::string_view body,
                     const std::vector<std::uint8_t>& signature);

}  // namespace pwl
