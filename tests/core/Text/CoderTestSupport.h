// Driving coders directly: one call, its outputs and what it wrote.
#pragma once

#include <Nerova/Base/RefPtr.h>
#include <Nerova/Text/Encoding.h>

#include <string>

namespace TextTest {

struct Decoded {
    std::u16string text;
    size_t bytes = 0;
    size_t chars = 0;
};

// The capacity counts UTF-16 units, but the decoder reports its output in bytes, hence the
// division by two: "ab" reports 4 bytes and gives 2 units. An exception from the decoder passes
// through to the calling test.
inline Decoded decode(Nerova::Decoder& decoder, const std::string& in, size_t capacity = 1024)
{
    std::u16string buffer(capacity, u'\0');
    Decoded d;
    decoder.convertToUTF16(in.data(), in.size(), buffer.data(), capacity, &d.bytes, &d.chars);
    d.text = buffer.substr(0, d.bytes / 2);
    return d;
}

struct Encoded {
    std::string bytes;
    size_t chars = 0;
};

// The size is in bytes here. The result is cut to the written count and not at the first zero, so
// zero bytes that belong to the output survive.
inline Encoded encode(Nerova::Encoder& encoder, const std::u16string& in, size_t size = 4096)
{
    std::string buffer(size, '\0');
    Encoded e;
    size_t written = 0;
    encoder.convertFromUTF16(in.data(), in.size(), buffer.data(), size, &written, &e.chars);
    e.bytes = buffer.substr(0, written);
    return e;
}

inline Nerova::RefPtr<Nerova::Decoder> decoderOf(const Nerova::Encoding* encoding)
{
    return Nerova::RefPtr<Nerova::Decoder>(encoding->createDecoder());
}

inline Nerova::RefPtr<Nerova::Encoder> encoderOf(const Nerova::Encoding* encoding)
{
    return Nerova::RefPtr<Nerova::Encoder>(encoding->createEncoder());
}

} // namespace TextTest
