// The empty polymorphic base of the core classes: objects that own a
// resource or are shared by reference are never copied by accident.
#pragma once

namespace Nerova {

class NonCopyable {
public:
    NonCopyable() = default;
    virtual ~NonCopyable() = default;

    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

} // namespace Nerova
