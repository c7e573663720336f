/*
 * Checks a cipher that works on 16-byte blocks, first against a published example and then by
 * comparing ciphers that were keyed in different ways. A cipher is given a key or password
 * together with a direction, and crypt() then takes output, input and a number of blocks. Without
 * a key crypt() copies, which is also the state after clear() and after an empty password.
 */
#include <Nerova/IO/ArchiveCipher.h>

#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace Nerova;

namespace {

// Serves as key, as plaintext and, in expectSameKey, as the block on which two ciphers are
// compared.
const uint8_t RfcKey[16] = {
    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
const uint8_t RfcCipherText[16] = {
    0x67, 0x67, 0x31, 0x38, 0x54, 0x96, 0x69, 0x73, 0x08, 0x57, 0x06, 0x56, 0x48, 0xea, 0xbe, 0x43};

/// A cipher keyed by the password enciphers as one keyed by the bytes.
void expectSameKey(const String& password, const char* keyBytes)
{
    ArchiveCipher byPassword;
    byPassword.setPassword(password, ArchiveCipher::Direction::Encipher);
    ArchiveCipher byKey;
    // The length comes from strlen, so a short key such as "secret" is passed as 6 bytes and
    // setKey has to fill it up just as setPassword does.
    byKey.setKey(reinterpret_cast<const uint8_t*>(keyBytes), std::strlen(keyBytes),
        ArchiveCipher::Direction::Encipher);
    uint8_t a[16];
    uint8_t b[16];
    // The keys cannot be read back, so they are compared by what they make of the same block.
    byPassword.crypt(a, RfcKey, 1);
    byKey.crypt(b, RfcKey, 1);
    EXPECT_EQ(std::memcmp(a, b, 16), 0) << keyBytes;
}

} // namespace

// The 128-bit example of RFC 3713: the plaintext is the key.
TEST(ArchiveCipher, KnownAnswerOfRfc3713BothWays)
{
    ArchiveCipher encipher;
    encipher.setKey(RfcKey, sizeof(RfcKey), ArchiveCipher::Direction::Encipher);
    uint8_t block[16];
    encipher.crypt(block, RfcKey, 1);
    EXPECT_EQ(std::memcmp(block, RfcCipherText, 16), 0);

    ArchiveCipher decipher;
    decipher.setKey(RfcKey, sizeof(RfcKey), ArchiveCipher::Direction::Decipher);
    // Input and output are the same buffer here, so crypt() has to work in place.
    decipher.crypt(block, block, 1);
    EXPECT_EQ(std::memcmp(block, RfcKey, 16), 0);
}

TEST(ArchiveCipher, BlocksAreEncipheredEachOnItsOwn)
{
    ArchiveCipher cipher;
    cipher.setKey(RfcKey, sizeof(RfcKey), ArchiveCipher::Direction::Encipher);
    uint8_t blocks[48];
    for (int i = 0; i < 3; ++i) {
        std::memcpy(blocks + 16 * i, RfcKey, 16);
    }
    // The count is in blocks, not bytes: 3 stands for 48 bytes. Equal blocks must come out equal,
    // so nothing is carried from one block to the next.
    cipher.crypt(blocks, blocks, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(blocks + 16 * i, RfcCipherText, 16), 0) << "block " << i;
    }
}

TEST(ArchiveCipher, NoKeyCopiesAndClearForgetsTheKey)
{
    ArchiveCipher cipher;
    EXPECT_FALSE(cipher.hasKey());
    uint8_t block[16];
    cipher.crypt(block, RfcKey, 1);
    EXPECT_EQ(std::memcmp(block, RfcKey, 16), 0);

    cipher.setKey(RfcKey, sizeof(RfcKey), ArchiveCipher::Direction::Encipher);
    EXPECT_TRUE(cipher.hasKey());
    cipher.clear();
    EXPECT_FALSE(cipher.hasKey());
    cipher.crypt(block, RfcKey, 1);
    EXPECT_EQ(std::memcmp(block, RfcKey, 16), 0);
}

// A password is its bytes in the ANSI code page (UTF-8 here), zero-padded to
// 16 bytes, cut after 16.
TEST(ArchiveCipher, PasswordKeyIsItsFirstSixteenBytes)
{
    struct Case {
        const TChar* password;
        const char* keyBytes;
    };
    // The cut counts bytes, not characters, after conversion. Four characters with one accent make
    // 5 bytes; nine accented ones make 18 and keep eight; five of four bytes each make 20 and keep
    // four.
    const Case cases[] = {
        {NR_T("secret"), "secret"},
        {NR_T("0123456789abcdef"), "0123456789abcdef"},
        {NR_T("0123456789abcdefGHIJ"), "0123456789abcdef"},
#if NEROVA_UNICODE
        {u"caf\u00e9", "caf\xc3\xa9"},
        // Characters outside the basic plane are four bytes each.
        {u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
            "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
#endif
    };
    for (const Case& c : cases) {
        expectSameKey(String(c.password), c.keyBytes);
    }

    ArchiveCipher empty;
    // An empty password sets no key at all, rather than a key of zeros.
    empty.setPassword(String(), ArchiveCipher::Direction::Decipher);
    EXPECT_FALSE(empty.hasKey());
}

#if NEROVA_UNICODE
// The wide flavour converts the password to the ANSI code page first: under
// a double-byte code page the key is the password's double-byte form.
TEST(ArchiveCipher, WidePasswordGoesThroughTheAnsiCodePage)
{
    struct Case {
        const char16_t* password;
        const char* keyBytes;
    };
    // Five characters make 10 bytes. Ten make 20, of which the first 16 stay, which is eight
    // characters.
    const Case cases[] = {
        {u"\u30d1\u30b9\u30ef\u30fc\u30c9", "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68"},
        {u"\u30d1\u30b9\u30ef\u30fc\u30c9\u30d1\u30b9\u30ef\u30fc\u30c9",
            "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x83\x70\x83\x58\x83\x8f"},
        {u"ab\u30d1", "ab\x83\x70"},
    };
    // This setting is global, so it is put back at the end for the tests that expect UTF-8. The
    // checks in between are EXPECTs, which do not leave the test early.
    Sys::setAnsiCodePageForTesting(932);
    for (const Case& c : cases) {
        expectSameKey(String(c.password), c.keyBytes);
    }
    Sys::setAnsiCodePageForTesting(Sys::kCodePageUtf8);
}
#endif
