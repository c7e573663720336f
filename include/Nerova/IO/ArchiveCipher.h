// Camellia-128 over 16-byte blocks, each on its own, as archives store them.
// The cipher keeps the key schedule only; the key bytes it was made from are
// wiped as soon as the schedule is built, and the schedule is wiped when the
// cipher is cleared or destroyed.
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/String.h>

#include <nettle/camellia.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class ArchiveCipher : public NonCopyable {
public:
    static constexpr size_t KeySize = 16;

    enum class Direction { Encipher, Decipher };

    /// No key: crypt copies blocks as they are.
    ArchiveCipher() noexcept;
    ~ArchiveCipher() override;

    /// Keys the cipher from raw key bytes: the first 16, zero-padded when
    /// fewer. No bytes at all leaves the cipher without a key.
    void setKey(const uint8_t* keyBytes, size_t keyByteCount, Direction direction) noexcept;
    /// Keys the cipher from a password: its characters in the ANSI code page
    /// (the wide flavour converts them), the first 16 bytes, zero-padded. An
    /// empty password leaves the cipher without a key.
    void setPassword(const String& password, Direction direction);
    /// Wipes the schedule; the cipher has no key afterwards.
    void clear() noexcept;

    bool hasKey() const noexcept { return m_hasKey; }

    /// Enciphers or deciphers `blockCount` 16-byte blocks (in place when
    /// `dst` is `src`). Without a key the bytes are copied.
    void crypt(void* dst, const void* src, size_t blockCount) const noexcept;

private:
    camellia128_ctx m_context;
    bool m_hasKey = false;
};

} // namespace Nerova
