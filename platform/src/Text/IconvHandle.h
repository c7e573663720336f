#pragma once
// One glibc iconv conversion descriptor. A descriptor carries shift and
// composition state, so each coder owns its own and none is shared.

#include <cstddef>
#include <memory>

namespace Nerova::Sys {

class IconvHandle {
public:
    enum class Result {
        Done, // all input converted
        Illegal, // ill-formed or unmappable input at the position reached
        Incomplete, // the input ends inside a character
        Full, // no room in the output
    };

    // Null when glibc does not know one of the two charsets; std::bad_alloc
    // when there is no memory for the descriptor.
    static std::unique_ptr<IconvHandle> open(const char* to, const char* from);
    ~IconvHandle();
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // Converts as much as fits, moving the four cursors past what was used.
    Result convert(const char*& in, size_t& inLeft, char*& out, size_t& outLeft);

    // Emits what the descriptor still holds back (some decoders keep a base
    // character to compose it with a following mark) and returns it to its
    // initial state. False when the output had no room for it.
    bool flush(char*& out, size_t& outLeft);

    // Drops any state without emitting it.
    void reset();

private:
    explicit IconvHandle(void* descriptor) : m_descriptor(descriptor) { }
    void* m_descriptor;
};

} // namespace Nerova::Sys
