// The root of one GUI: the GUI manager offers it window input through its
// input interface, and the elements of its tree point back at it.
#pragma once

#include <Nerova/CoreObject.h>
#include <Nerova/GUI/IGUIInput.h>

#include <cstdint>

namespace Nerova {

class GUIContext : public CoreObject, public IGUIInput {
public:
    static TypeInfo* getClassTypeInfo();
    TypeInfo* getTypeInfo() const override { return getClassTypeInfo(); }

    /// The input interface; a context that handles nothing answers false
    /// to every event.
    IGUIInput* getInput() { return this; }

    bool onMouseMove(float, float) override { return false; }
    bool onMouseButtonDown(Platform::MouseButton, float, float) override { return false; }
    bool onMouseButtonUp(Platform::MouseButton, float, float) override { return false; }
    bool onMouseWheel(int, float, float) override { return false; }
    bool onKeyDown(Platform::KeyCode, bool, bool, bool) override { return false; }
    bool onKeyUp(Platform::KeyCode, bool, bool, bool) override { return false; }
    bool onChar(char16_t) override { return false; }

private:
    friend class GUIRegistrations;

    std::uint32_t m_localFlags = 0;
};

} // namespace Nerova
