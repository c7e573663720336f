// Distributes window input to the GUI: each event goes to the GUI contexts
// in list order until one of them handles it.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Platform/PlatformEventArgs.h>

#include <functional>

namespace Nerova {

class GUIContext;
class IGUIInput;

class GUIManager : public RefObject {
public:
    /// `heldObject` (null allowed) is kept until finalize.
    explicit GUIManager(RefObject* heldObject = nullptr);
    ~GUIManager() override;

    /// Appends a context to the list and takes a reference to it (null is
    /// refused with ArgumentException).
    void addContext(GUIContext* context);
    /// Takes a context out of the list and releases it; false when it is
    /// not in the list.
    bool removeContext(GUIContext* context);
    int getContextCount() const { return m_contexts.getCount(); }

    // Each injection answers whether a context handled the event.
    bool injectMouseMove(float x, float y);
    bool injectMouseButtonDown(Platform::MouseButton button, float x, float y);
    bool injectMouseButtonUp(Platform::MouseButton button, float x, float y);
    bool injectMouseWheel(int delta, float x, float y);
    bool injectKeyDown(Platform::KeyCode key, bool alt, bool shift, bool control);
    bool injectChar(char16_t character);

    /// Releases the held object; later calls do nothing.
    void finalize();

private:
    bool inject(const std::function<bool(IGUIInput*)>& deliver);

    Array<GUIContext*> m_contexts;
    RefPtr<RefObject> m_heldObject;
};

} // namespace Nerova
