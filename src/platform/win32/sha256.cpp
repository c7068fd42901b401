/*
 * Computes the SHA-256 of a byte string through the Windows CNG API and writes the 32-byte digest
 * as 64 lower-case hex digits.
 */
#include "platform/sha256.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h
#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace korvane {

std::expected<std::string, std::string> sha256_hex(std::string_view bytes) {
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0) {
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
            // BCryptHashData takes at most 4 GiB at a time.
            while (!bytes.empty()) {
                // For example, 5 GiB (5368709120 bytes) goes in as 4294967295 bytes and then
                // 1073741825.
                const auto piece = static_cast<ULONG>(
                    std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
                BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                               piece, 0);
                bytes.remove_prefix(piece);
            }
            BCryptFinishHash(hash, digest, sizeof digest, 0);
            // The hash object goes before the provider it was created from.
            BCryptDestroyHash(hash);
        }
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        // High half first, so that byte 0x3a becomes "3" and then "a".
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xf]);
    }
    return hex;
}

}  // namespace korvane
