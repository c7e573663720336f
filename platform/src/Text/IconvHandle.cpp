#include "IconvHandle.h"

#include <cerrno>
#include <iconv.h>
#include <new>

namespace Nerova::Sys {

namespace {

iconv_t descriptorOf(void* p) { return static_cast<iconv_t>(p); }

// The first descriptor of a process makes glibc load its conversion tables
// (a cache file mapped whole); one that fails for want of memory or of a file
// descriptor then looks like an unsupported charset. Done while the library
// loads, every later opening needs only the memory of its descriptor.
[[maybe_unused]] const bool kTablesLoaded = [] {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}();

} // namespace

std::unique_ptr<IconvHandle> IconvHandle::open(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Out of memory is not an unknown charset: a path would otherwise be
        // reported missing, a text unconvertible.
        if (errno == ENOMEM) throw std::bad_alloc();
        return nullptr;
    }
    return std::unique_ptr<IconvHandle>(new IconvHandle(cd));
}

IconvHandle::~IconvHandle() { iconv_close(descriptorOf(m_descriptor)); }

IconvHandle::Result IconvHandle::convert(const char*& in, size_t& inLeft, char*& out, size_t& outLeft)
{
    if (inLeft == 0) return Result::Done;
    // iconv's input pointer is not const for historical reasons; it never
    // writes through it.
    char* src = const_cast<char*>(in);
    size_t r = iconv(descriptorOf(m_descriptor), &src, &inLeft, &out, &outLeft);
    // Read at once, before another call can change it; it has a meaning only when r is -1.
    int error = errno;
    in = src;
    if (r != static_cast<size_t>(-1)) return Result::Done;
    switch (error) {
    case E2BIG:
        return Result::Full;
    case EINVAL:
        return Result::Incomplete;
    default:
        return Result::Illegal;
    }
}

bool IconvHandle::flush(char*& out, size_t& outLeft)
{
    size_t r = iconv(descriptorOf(m_descriptor), nullptr, nullptr, &out, &outLeft);
    if (r == static_cast<size_t>(-1)) {
        reset();
        return false;
    }
    return true;
}

void IconvHandle::reset() { iconv(descriptorOf(m_descriptor), nullptr, nullptr, nullptr, nullptr); }

} // namespace Nerova::Sys
