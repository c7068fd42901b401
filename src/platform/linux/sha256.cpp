/*
 * Turns a byte string into its SHA-256 digest in lowercase hex, calling OpenSSL through function
 * pointers that are looked up on first use and then kept.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include "platform/linux/shared_library.h"

namespace korvane {

namespace {

// decltype takes only the types from the OpenSSL header, so nothing here has to be linked against
// libcrypto.
struct Crypto {
    decltype(&EVP_Digest) digest;
    decltype(&EVP_sha256) sha256;
};

// libcrypto, loaded when the first download is checked.
std::expected<const Crypto*, std::string> crypto() {
    return load_functions<Crypto>("libcrypto.so.3", "libssl3",
                                  [](SharedLibrary& library, Crypto& calls) {
                                      library.find(calls.digest, "EVP_Digest");
                                      library.find(calls.sha256, "EVP_sha256");
                                  });
}

}  // namespace

std::expected<std::string, std::string> sha256_hex(std::string_view bytes) {
    const auto calls = crypto();
    if (!calls) return std::unexpected(calls.error());
    // EVP_MAX_MD_SIZE is room for the largest digest; the call sets length to the bytes really
    // written, 32 for SHA-256, which gives 64 characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!(*calls)->digest(bytes.data(), bytes.size(), digest, &length, (*calls)->sha256(), nullptr))
        return std::unexpected(std::string("SHA-256 could not be computed"));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xaf gives 'a', then 'f'.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xf]);
    }
    return hex;
}

}  // namespace korvane
