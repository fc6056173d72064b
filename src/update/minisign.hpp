#pragma once
// Minisign public keys and signatures, verified with libsodium.
//
// A public-key file is an "untrusted comment: " line and a base64 line of
// "Ed" + 8-byte key id + 32-byte Ed25519 key. A signature file is an
// "untrusted comment: " line, a base64 line of the algorithm ("ED": the file
// is prehashed with BLAKE2b-512; "Ed": the legacy form over the raw file) +
// key id + 64-byte signature, a "trusted comment: " line and a base64 line of
// the global signature over the signature bytes followed by the trusted
// comment. Only the prehashed form is accepted.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace penwick::update {

using KeyId = std::array<unsigned char, 8>;

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

struct PublicKey {
    KeyId key_id{};
    std::array<unsigned char, 32> key{};

    // From the text of a public-key file (comment line and key line).
    static Result<PublicKey> parse(std::string_view file_text);
    // From the base64 of a public-key file: the updater's configured key.
    static Result<PublicKey> from_base64(std::string_view base64_text);
};

struct Signature {
    std::array<unsigned char, 2> algorithm{};
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};

    bool prehashed() const { return algorithm[0] == 'E' && algorithm[1] == 'D'; }

    // From the text of a .minisig file.
    static Result<Signature> parse(std::string_view file_text);
    // From the base64 of a .minisig file, as a release manifest carries it.
    static Result<Signature> from_base64(std::string_view base64_text);
};

// Checks `data` against the signature and the key: the prehashed form, the
// key id, the signature over BLAKE2b-512 of the data and the global signature
// over the signature and the trusted comment. Success means all of it held.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Decodes standard base64 (with padding); ignores nothing.
Result<std::string> decode_base64(std::string_view text);

}  // namespace penwick::update
