#include "IconvHandle.h"

#include <cerrno>
#include <iconv.h>
#include <cstring>
#include <new>

namespace Nerova::Sys {

namespace {

iconv_t descriptorOf(void* p) { return static_cast<iconv_t>(p); }

bool isUnicode(const char* charset) { return std::strncmp(charset, "UTF-", 4) == 0; }

} // namespace

std::unique_ptr<IconvHandle> IconvHandle::open(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Out of memory is not an unknown charset: a path would otherwise be
        // reported missing, a text unconvertible. glibc says ENOMEM when the
        // descriptor cannot be allocated, but EINVAL (not supported) when
        // the allocation failed while it looked the conversion up; its
        // Unicode conversions are built in and always supported, so between
        // two of them EINVAL means the same.
        if (errno == ENOMEM || (isUnicode(to) && isUnicode(from))) throw std::bad_alloc();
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
