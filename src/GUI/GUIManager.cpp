/*
 * Offers mouse, key and character input to a list of GUI contexts until one of them handles it.
 * Each inject method wraps one input call in a lambda and passes it to inject, which walks the
 * contexts in list order and stops at the first that returns true. The manager owns one reference
 * for each list entry, taken in addContext and given back in removeContext or the destructor.
 */
#include <Nerova/GUI/GUIManager.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/GUI/GUIContext.h>

namespace Nerova {

GUIManager::GUIManager(RefObject* heldObject) : m_heldObject(heldObject, true) { }

GUIManager::~GUIManager()
{
    // The member list is emptied before the releases, so code that runs while a context ends finds
    // no entry that is about to go.
    Array<GUIContext*> contexts = m_contexts;
    m_contexts.clear();
    for (GUIContext* context : contexts) {
        context->release();
    }
}

void GUIManager::addContext(GUIContext* context)
{
    VerifyArgument(context != nullptr, __FILE__, __LINE__);
    m_contexts.add(context);
    context->addRef();
}

bool GUIManager::removeContext(GUIContext* context)
{
    // Only a context found in the list is released. For an unknown one the manager would give back
    // a reference it never took.
    if (!m_contexts.remove(context)) {
        return false;
    }
    context->release();
    return true;
}

bool GUIManager::inject(const std::function<bool(IGUIInput*)>& deliver)
{
    // A context may change the list, or release contexts, while it handles
    // the event: the loop walks its own copy of the list and holds each
    // context for the length of the loop.
    const Array<GUIContext*> contexts = m_contexts;
    for (GUIContext* context : contexts) {
        context->addRef();
    }
    // The destructor runs on each way out: the early return, the normal end and an exception from
    // a handler. If the second of three contexts handles the event, the third never sees it, yet
    // all three are released. The guard refers to the local copy, which is declared earlier and so
    // outlives it.
    struct ReleaseAtEnd {
        const Array<GUIContext*>& contexts;
        ~ReleaseAtEnd()
        {
            for (GUIContext* context : contexts) {
                context->release();
            }
        }
    } releaseAtEnd{contexts};

    for (GUIContext* context : contexts) {
        if (deliver(context->getInput())) {
            return true;
        }
    }
    return false;
}

bool GUIManager::injectMouseMove(float x, float y)
{
    return inject([&](IGUIInput* input) { return input->onMouseMove(x, y); });
}

bool GUIManager::injectMouseButtonDown(Platform::MouseButton button, float x, float y)
{
    return inject([&](IGUIInput* input) { return input->onMouseButtonDown(button, x, y); });
}

bool GUIManager::injectMouseButtonUp(Platform::MouseButton button, float x, float y)
{
    return inject([&](IGUIInput* input) { return input->onMouseButtonUp(button, x, y); });
}

bool GUIManager::injectMouseWheel(int delta, float x, float y)
{
    return inject([&](IGUIInput* input) { return input->onMouseWheel(delta, x, y); });
}

bool GUIManager::injectKeyDown(Platform::KeyCode key, bool alt, bool shift, bool control)
{
    return inject([&](IGUIInput* input) { return input->onKeyDown(key, alt, shift, control); });
}

bool GUIManager::injectChar(char16_t character)
{
    return inject([&](IGUIInput* input) { return input->onChar(character); });
}

void GUIManager::finalize() { m_heldObject.reset(); }

} // namespace Nerova
