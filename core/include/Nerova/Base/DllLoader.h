// Holds one loaded module and frees it when destroyed.
#pragma once

#include <Nerova/Base/NonCopyable.h>

namespace Nerova {

class DllLoader : public NonCopyable {
public:
    DllLoader() noexcept = default;
    /// Takes over a handle returned by dlopen.
    explicit DllLoader(void* module) noexcept : m_module(module) { }
    ~DllLoader() override;

    /// Frees the held module, if any, and holds `module` instead.
    void reset(void* module = nullptr) noexcept;
    void* getModule() const noexcept { return m_module; }
    bool isLoaded() const noexcept { return m_module != nullptr; }

private:
    void* m_module = nullptr;
};

} // namespace Nerova
