#include "DecoderSupport.h"

#include <Nerova/IO/Stream.h>

namespace Nerova::DecoderSupport {

std::size_t readFully(Stream& stream, void* buffer, std::size_t size)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = stream.read(out + done, size - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

void noLoopRange(std::uint32_t* begin, std::uint32_t* length)
{
    if (begin) {
        *begin = 0;
    }
    if (length) {
        *length = 0;
    }
}

}  // namespace Nerova::DecoderSupport
