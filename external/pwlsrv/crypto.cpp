/*
 * Wraps CryptoAPI for SHA-256 digests and RSA signature checks, all on a verify-only RSA and AES
 * provider. Sha256 owns one provider and one hash object for a single digest. BackgroundSha256
 * feeds such a hash from a worker thread through a ring of four fixed buffers, and the caller and
 * worker coordinate through the atomic counters handed_ and hashed_ and two auto-reset events.
 * HashFile and VerifyRsaSha256 are one-shot helpers on the same provider kind.
 */
#include "external/pwlsrv/crypto.h"

#include <algorithm>

namespace pwl {

namespace {

// A verify-only context: no key container is touched.
HCRYPTPROV AcquireAesProvider() {
    HCRYPTPROV provider = 0;
    // A zero return tells each caller that no provider is available.
    if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
    return provider;
}

}  // namespace

Sha256::Sha256() {
    provider_ = AcquireAesProvider();
    // hash_ stays 0 when either step fails, which ok() reports. The provider is still released by
    // the destructor.
    if (provider_ && !::CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) hash_ = 0;
}

Sha256::~Sha256() {
    if (hash_) ::CryptDestroyHash(hash_);
    if (provider_) ::CryptReleaseContext(provider_, 0);
}

bool Sha256::Update(const void* data, std::size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
        // The data is fed in pieces of at most 1 GiB because CryptHashData takes a DWORD length. A
        // size of zero hashes nothing and only reports whether the hash object exists.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!hash_ || !::CryptHashData(hash_, bytes, piece, 0)) return false;
        bytes += piece;
        size -= piece;
    }
    return hash_ != 0;
}

bool Sha256::Finish(Sha256Digest& digest) {
    DWORD length = static_cast<DWORD>(digest.size());
    // Also fails when the length CryptoAPI writes back differs from digest's size.
    return hash_ && ::CryptGetHashParam(hash_, HP_HASHVAL, digest.data(), &length, 0) && length == digest.size();
}

BackgroundSha256::BackgroundSha256() : buffer_(kPieces * kPieceSize) {
    // The worker starts only when the hash and both events exist. Otherwise Piece and Hand hash
    // slot 0 inline as each piece is handed.
    if (hash_.ok() && queued_.valid() && freed_.valid()) thread_.start([this] { Run(); });
}

BackgroundSha256::~BackgroundSha256() {
    // dropping_ makes Run return before it hashes anything still queued. closing_ and the set
    // event wake it if it is waiting.
    dropping_ = true;
    closing_ = true;
    queued_.set();
    thread_.join();  // at most one piece's hashing away
}

void BackgroundSha256::Run() {
    for (;;) {
        // The queued pieces are those from hashed_ up to handed_. The worker sleeps on queued_
        // while none waits, and it leaves on closing_ only once it has caught up.
        const unsigned next = hashed_;
        while (handed_ == next) {
            if (closing_) return;
            queued_.wait();
        }
        if (dropping_) return;
        // After a failure, pieces are still counted as hashed so the caller is never left waiting
        // for a slot. failed_ carries the error to Piece, Hand and Drain.
        if (!failed_ && !hash_.Update(Slot(next), sizes_[next % kPieces])) failed_ = true;
        hashed_ = next + 1;
        // This wakes a Piece call that is waiting for a slot to come free.
        freed_.set();
    }
}

char* BackgroundSha256::Piece() {
    if (!thread_.joinable()) return failed_ ? nullptr : Slot(0);
    // The unsigned difference stays right when the counters wrap, because 2^32 is a multiple of
    // kPieces. A difference of 4 means every slot is still queued.
    while (!failed_ && handed_ - hashed_ == kPieces) {
        // A thread that ended early frees nothing more: that is a failure, not a wait.
        HANDLE waits[2] = {freed_.get(), thread_.handle()};
        // Any result other than freed_ being signalled, including the worker thread's handle being
        // signalled, ends the wait as a failure.
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) failed_ = true;
    }
    return failed_ ? nullptr : Slot(handed_);
}

bool BackgroundSha256::Hand(std::size_t count) {
    if (!thread_.joinable()) {
        if (!failed_ && !hash_.Update(Slot(0), count)) failed_ = true;
        return !failed_;
    }
    // The size is stored before handed_ advances, so the worker never reads a slot's size before
    // it is set.
    sizes_[handed_ % kPieces] = count;
    ++handed_;
    queued_.set();
    return !failed_;
}

bool BackgroundSha256::Drain() {
    if (thread_.joinable()) {
        closing_ = true;
        queued_.set();
        thread_.join();
        // Unequal counters after the join mean the worker left with pieces still unhashed.
        if (hashed_ != handed_) failed_ = true;
    }
    return !failed_;
}

bool HashFile(HANDLE file, std::uint64_t maxSize, Sha256Digest& digest, std::uint64_t& size) {
    Sha256 hash;
    // The file is rewound so a handle that was already read from is still hashed whole. size
    // counts the bytes read, and going past maxSize ends at once with false.
    if (!hash.ok() || ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    std::vector<char> buffer(64 * 1024);
    size = 0;
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) return false;
        if (count == 0) break;
        size += count;
        if (size > maxSize || !hash.Update(buffer.data(), count)) return false;
    }
    return hash.Finish(digest);
}

bool VerifyRsaSha256(const std::vector<std::uint8_t>& keyBlob, std::string_view body,
                     const std::vector<std::uint8_t>& signature) {
    // An empty key or signature fails before any provider is acquired.
    if (keyBlob.empty() || signature.empty()) return false;
    Sha256 hash;
    HCRYPTPROV provider = AcquireAesProvider();
    if (!provider) return false;
    bool verified = false;
    HCRYPTKEY key = 0;
    HCRYPTHASH digest = 0;
    // Key import, hashing and verification share one provider. The cleanup below releases only the
    // handles that the successful steps created.
    if (::CryptImportKey(provider, keyBlob.data(), static_cast<DWORD>(keyBlob.size()), 0, 0, &key) &&
        ::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &digest) &&
        ::CryptHashData(digest, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()), 0)) {
        // CryptoAPI takes the signature least significant byte first.
        std::vector<std::uint8_t> reversed(signature.rbegin(), signature.rend());
        verified = ::CryptVerifySignatureA(digest, reversed.data(), static_cast<DWORD>(reversed.size()), key,
                                           nullptr, 0) != FALSE;
    }
    if (digest) ::CryptDestroyHash(digest);
    if (key) ::CryptDestroyKey(key);
    ::CryptReleaseContext(provider, 0);
    return verified;
}

}  // namespace pwl
