#include <Nerova/IO/ArchiveCipher.h>

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Text/Encoder.h>
#include <Nerova/Text/Encoding.h>

#include <cstring>
#include <strings.h>

namespace Nerova {

namespace {

/// Clears key material so that it does not linger in freed memory; the call
/// is never optimised away, unlike a plain memset before the end of life.
void wipe(void* data, size_t size) noexcept { explicit_bzero(data, size); }

#if NEROVA_UNICODE
/// UTF-16 units enough to give more than 16 bytes in any code page: each
/// character is at least one byte and at most two units.
constexpr int PasswordPrefixUnits = 40;

/// The first bytes of the password in the ANSI code page. Only a prefix is
/// converted, into a stack buffer that is wiped afterwards, so no copy of
/// the password is left on the heap.
void passwordKeyBytes(const String& password, uint8_t (&key)[ArchiveCipher::KeySize])
{
    int units = password.getLength();
    if (units > PasswordPrefixUnits) {
        units = PasswordPrefixUnits;
        // Keep a surrogate pair whole.
        const char16_t last = password.getCStr()[units - 1];
        if (last >= 0xD800 && last <= 0xDBFF) {
            ++units;
        }
    }
    uint8_t converted[256];
    RefPtr<Encoder> encoder(Encoding::getSystemMultiByteEncoding()->createEncoder());
    size_t bytes = 0;
    size_t chars = 0;
    const size_t room = static_cast<size_t>(units) * static_cast<size_t>(encoder->getMaxByteCount());
    encoder->convertFromUTF16(password.getCStr(), static_cast<size_t>(units), converted,
        room < sizeof(converted) ? room : sizeof(converted), &bytes, &chars);
    std::memcpy(key, converted, bytes < ArchiveCipher::KeySize ? bytes : ArchiveCipher::KeySize);
    wipe(converted, sizeof(converted));
}
#else
/// The narrow flavour's text is in the ANSI code page already.
void passwordKeyBytes(const String& password, uint8_t (&key)[ArchiveCipher::KeySize])
{
    const size_t length = static_cast<size_t>(password.getLength());
    std::memcpy(key, password.getCStr(), length < ArchiveCipher::KeySize ? length : ArchiveCipher::KeySize);
}
#endif

} // namespace

ArchiveCipher::ArchiveCipher() noexcept { std::memset(&m_context, 0, sizeof(m_context)); }

ArchiveCipher::~ArchiveCipher() { clear(); }

void ArchiveCipher::setKey(const uint8_t* keyBytes, size_t keyByteCount, Direction direction) noexcept
{
    clear();
    if (keyBytes == nullptr || keyByteCount == 0) {
        return;
    }
    uint8_t key[KeySize] = {};
    std::memcpy(key, keyBytes, keyByteCount < KeySize ? keyByteCount : KeySize);
    if (direction == Direction::Encipher) {
        camellia128_set_encrypt_key(&m_context, key);
    } else {
        camellia128_set_decrypt_key(&m_context, key);
    }
    wipe(key, sizeof(key));
    m_hasKey = true;
}

void ArchiveCipher::setPassword(const String& password, Direction direction)
{
    clear();
    if (password.isEmpty()) {
        return;
    }
    uint8_t key[KeySize] = {};
    passwordKeyBytes(password, key);
    setKey(key, KeySize, direction);
    wipe(key, sizeof(key));
}

void ArchiveCipher::clear() noexcept
{
    wipe(&m_context, sizeof(m_context));
    m_hasKey = false;
}

void ArchiveCipher::crypt(void* dst, const void* src, size_t blockCount) const noexcept
{
    const size_t size = blockCount * CAMELLIA_BLOCK_SIZE;
    if (m_hasKey) {
        camellia128_crypt(&m_context, size, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src));
    } else if (dst != src) {
        std::memmove(dst, src, size);
    }
}

} // namespace Nerova
