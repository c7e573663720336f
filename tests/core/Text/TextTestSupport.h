// Helpers of the text tests: byte strings, the ANSI code page switch,
// exception checks and glibc iconv as the independent peer.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/Exception.h>
#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iconv.h>
#include <initializer_list>
#include <random>
#include <string>

namespace TextTest {

inline std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

inline std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
        out.push_back(' ');
    }
    return out;
}

inline std::string bytesOf(const std::u16string& s)
{
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

inline std::u16string unitsOf(const std::string& s)
{
    std::u16string out(s.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(
            static_cast<unsigned char>(s[2 * i]) | (static_cast<unsigned char>(s[2 * i + 1]) << 8));
    return out;
}

struct AnsiCodePageScope {
    explicit AnsiCodePageScope(int codePage) : saved(Nerova::Sys::ansiCodePage())
    {
        Nerova::Sys::setAnsiCodePageForTesting(codePage);
    }
    ~AnsiCodePageScope() { Nerova::Sys::setAnsiCodePageForTesting(saved); }
    int saved;
};

/// Text of the build's width from ASCII.
inline std::basic_string<Nerova::TChar> tstr(const char* ascii)
{
    std::basic_string<Nerova::TChar> s;
    for (const char* p = ascii; *p; ++p) s.push_back(static_cast<Nerova::TChar>(*p));
    return s;
}

/// Runs `f` and checks that it throws `E` from `file` (relative to the
/// source tree). With `text`, the message must be the class's default text
/// followed by that text; without, the default text alone.
template <typename E>
void expectThrowFrom(const std::function<void()>& f, const char* file, const char* text = nullptr)
{
    try {
        f();
        ADD_FAILURE() << "nothing thrown, expected an exception from " << file;
    } catch (const E& e) {
        EXPECT_EQ(std::basic_string<Nerova::TChar>(e.getSourceFile()), tstr(file));
        std::basic_string<Nerova::TChar> expected = E().getMessage();
        if (text != nullptr) {
            expected += tstr(text);
            expected += Nerova::TChar('\n');
        }
        EXPECT_TRUE(std::basic_string<Nerova::TChar>(e.getMessage()) == expected)
            << "unexpected message text";
    } catch (const Nerova::Exception& e) {
        ADD_FAILURE() << "another exception class, thrown at "
                      << std::basic_string<Nerova::TChar>(e.getSourceFile()).size();
    }
}

/// glibc iconv called directly. False when it refuses the input.
inline bool iconvConvert(const char* to, const char* from, const std::string& in, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot open " << from << " -> " << to;
        return false;
    }
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != static_cast<size_t>(-1) &&
        iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buffer.data(), buffer.size() - dstLeft);
    return ok;
}

/// Random byte strings, biased towards the bytes that matter to the
/// encodings (ASCII, continuation bytes, leads, surrogate halves).
inline std::string randomBytes(std::mt19937& rng, size_t maxLength)
{
    static const int interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
        0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFC, 0xFF, 0xD8, 0xDC, 0x10, 0x11, 0x5C, 0x3F};
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<size_t> pick(0, std::size(interesting) - 1);
    std::string s(length(rng), '\0');
    for (char& c : s) c = static_cast<char>(any(rng) < 128 ? interesting[pick(rng)] : any(rng));
    return s;
}

} // namespace TextTest
