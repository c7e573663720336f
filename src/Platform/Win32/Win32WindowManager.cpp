#include <Nerova/Base/Exception.h>
#include <Nerova/Platform/Win32UserHostWindow.h>
#include <Nerova/Platform/Win32Window.h>
#include <Nerova/Platform/Win32WindowManager.h>

#include <NerovaSys/Window/AcceleratorTables.h>
#include <NerovaSys/Window/ComApartmentScope.h>
#include <NerovaSys/Window/MessageQueue.h>
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowClasses.h>
#include <NerovaSys/Window/WindowMessages.h>
#include <NerovaSys/Window/WindowProperties.h>
#include <NerovaSys/Window/WindowStyles.h>
#include <NerovaSys/Window/Windows.h>

#include "SystemText.h"

namespace Nerova::Platform {

namespace {

// The class background: the system's window colour (index 5), plus one.
constexpr std::intptr_t WindowColourBrush = 5 + 1;

// The overlapped style includes the sizing border and the maximize box; the fixed style below
// leaves out both, so the user cannot change the size.
constexpr uint32_t ResizableStyle = Sys::WindowStyle::OverlappedWindow;
constexpr uint32_t FixedStyle = Sys::WindowStyle::Overlapped | Sys::WindowStyle::Caption |
    Sys::WindowStyle::SystemMenu | Sys::WindowStyle::MinimizeBox;

/// Destroys a half-made system window and its accelerator table unless the
/// engine window took them over.
struct PendingWindow {
    // Null means there is nothing to destroy, so createWindow can fail at any step and only what
    // exists by then is cleaned up.
    Sys::WindowHandle window = nullptr;
    Sys::AcceleratorHandle accelerators = nullptr;
    ~PendingWindow()
    {
        if (accelerators != nullptr) {
            Sys::destroyAcceleratorTable(accelerators);
        }
        if (window != nullptr) {
            Sys::destroyWindow(window);
        }
    }
};

} // namespace

const TChar* const Win32WindowManager::WindowPropertyName = NR_T("_VeskProp_");

Win32WindowManager::Win32WindowManager(int iconResourceId) :
    m_instanceHandle(Sys::moduleHandle()), m_windowClassName(NR_T("_Vesk_"))
{
    // Held by a scope until the class exists, so that a failed registration
    // (whose object is never destroyed) leaves the apartment balanced.
    Sys::ComApartmentScope apartment;
    // The layer carries no icon resources: an icon id finds nothing.
    (void)iconResourceId;
    m_iconHandle = nullptr;

    m_systemClassName = Detail::toSystemText(m_windowClassName);
    const std::u16string& className = m_systemClassName;
    Sys::WindowClassDesc desc;
    desc.style = 0;
    desc.procedure = &Win32WindowManager::staticWndProc;
    desc.module = m_instanceHandle;
    desc.icon = m_iconHandle;
    desc.cursor = Sys::arrowCursor();
    desc.background = WindowColourBrush;
    desc.name = className;
    if (Sys::registerWindowClass(desc) == 0) {
        NR_THROW(Win32Exception, Sys::lastError());
    }
    apartment.release();
    m_comInitialized = true;
}

Win32WindowManager::~Win32WindowManager()
{
    Sys::unregisterWindowClass(m_systemClassName, m_instanceHandle);
    if (m_comInitialized) {
        Sys::ComApartment::uninitialize();
    }
    m_mainWindow.reset();
}

void Win32WindowManager::createMainWindow(const WindowCreationSettings& settings)
{
    // createWindow runs before reset, so if it throws, the previous main window is still in place.
    m_mainWindow.reset(createWindow(settings));
}

Window* Win32WindowManager::getMainWindow() const { return m_mainWindow.get(); }

Window* Win32WindowManager::createSubWindow(const WindowCreationSettings& settings)
{
    // Works on a copy with the user handle cleared, so createWindow always makes a new system
    // window here, even when the caller reuses the main window's settings.
    WindowCreationSettings own = settings;
    own.userWindowHandle = nullptr;
    return createWindow(own);
}

void Win32WindowManager::doEvents()
{
    Sys::Message message;
    // Peeking first keeps the call from blocking: getMessage waits on an empty queue, but here a
    // message is known to be there. NoRemove leaves that message for getMessage to take.
    while (Sys::peekMessage(message, Sys::PeekMode::NoRemove)) {
        // A false result means the quit message. It only sets the flag; the loop goes on until the
        // queue is empty.
        if (!Sys::getMessage(message)) {
            setEndRequested(true);
        } else {
            Sys::translateMessage(message);
            Sys::dispatchMessage(message);
        }
    }
}

void Win32WindowManager::finalize() { m_mainWindow.reset(); }

Win32WindowBase* Win32WindowManager::createWindow(const WindowCreationSettings& settings)
{
    if (settings.userWindowHandle != nullptr) {
        return new Win32UserHostWindow(this, settings.userWindowHandle);
    }

    const uint32_t style = settings.resizable ? ResizableStyle : FixedStyle;
    // Without an icon, the dialog frame style keeps Windows from drawing its default icon in the
    // caption.
    const uint32_t exStyle = m_iconHandle == nullptr ? Sys::WindowExStyle::DialogModalFrame : 0;
    const std::u16string className = Detail::toSystemText(m_windowClassName);
    const std::u16string title = Detail::toSystemText(settings.title);

    PendingWindow pending;
    Sys::WindowCreateDesc desc;
    desc.exStyle = exStyle;
    desc.className = className;
    desc.title = title;
    desc.style = style;
    // The size is unknown until the frame can be measured, so the window starts with system
    // defaults and is resized and centred below.
    desc.x = desc.y = desc.width = desc.height = Sys::UseDefault;
    desc.module = m_instanceHandle;
    pending.window = Sys::createWindow(desc);
    if (pending.window == nullptr) {
        NR_THROW(Win32Exception, Sys::lastError());
    }

    // Alt+Enter, kept with the window for whoever wants to switch to full
    // screen with it; the message pump does not translate accelerators.
    const Sys::AcceleratorEntry altEnter{
        Sys::AcceleratorFlags::Alt | Sys::AcceleratorFlags::VirtualKey, Sys::VirtualKey::Return, 0};
    pending.accelerators = Sys::createAcceleratorTable(&altEnter, 1);
    if (pending.accelerators == nullptr) {
        NR_THROW(Win32Exception, Sys::lastError());
    }

    // Resizing comes first because centring reads the outer size. The property is not set yet, so
    // the messages both steps cause go to the default procedure and not to the engine window.
    resizeClientArea(pending.window, settings.width, settings.height);
    centreOnScreen(pending.window);
    Sys::validateRect(pending.window, nullptr);

    RefPtr<Win32Window> window(
        new Win32Window(this, pending.window, style, pending.accelerators, settings.title));
    // Cleared only after the constructor has returned: if it throws, pending still frees both
    // handles, and if they were left here, the finished window would be destroyed on return.
    pending.window = nullptr;
    pending.accelerators = nullptr;

    // Set before the window is shown, so the messages that showing it sends already reach the
    // engine object. On failure the RefPtr drops that object.
    if (!Sys::setWindowProperty(
            window->getWindowHandle(), Detail::toSystemText(WindowPropertyName), window.get())) {
        NR_THROW(Win32Exception, Sys::lastError());
    }
    window->setVisible(true);
    // Hands the reference to the caller; without detach the RefPtr would release the window on
    // return.
    return window.detach();
}

// Sets the size so that the client area, not the whole window, measures width by height. The frame
// is the difference between the outer and client sizes: with 816x639 outside and 800x600 inside it
// is 16x39, so a request for 1280x720 sets 1296x759.
void Win32WindowManager::resizeClientArea(Sys::WindowHandle window, int32_t width, int32_t height)
{
    Sys::Rect outer, client;
    Sys::getWindowRect(window, outer);
    Sys::getClientRect(window, client);
    const int32_t outerWidth = width + (outer.width() - client.width());
    const int32_t outerHeight = height + (outer.height() - client.height());
    if (!Sys::setWindowPos(
            window, 0, 0, outerWidth, outerHeight, Sys::WindowPos::NoZOrder | Sys::WindowPos::NoMove)) {
        NR_THROW(Win32Exception, Sys::lastError());
    }
}

// Splits the space left over evenly: a 1296x759 window on a 1920x1080 screen goes to (312, 160). A
// window larger than the screen gets negative coordinates and sticks out equally on both sides.
void Win32WindowManager::centreOnScreen(Sys::WindowHandle window)
{
    Sys::Rect outer;
    Sys::getWindowRect(window, outer);
    Sys::setWindowPos(window, (Sys::screenWidth() - outer.width()) / 2,
        (Sys::screenHeight() - outer.height()) / 2, 0, 0, Sys::WindowPos::NoZOrder | Sys::WindowPos::NoSize);
}

Sys::MessageResult Win32WindowManager::staticWndProc(
    Sys::WindowHandle window, uint32_t message, Sys::WParam wParam, Sys::LParam lParam)
{
    // Messages sent while the window is being made arrive before the
    // property is set, and go to the default.
    static const std::u16string propertyName = Detail::toSystemText(WindowPropertyName);
    auto* target = static_cast<Win32WindowBase*>(Sys::windowProperty(window, propertyName));
    if (target != nullptr) {
        // The result counts only when the window sets handled; otherwise it is dropped and the
        // default procedure answers.
        bool handled = false;
        const Sys::MessageResult result = target->handleMessage(window, message, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    }
    return Sys::defaultWindowProc(window, message, wParam, lParam);
}

} // namespace Nerova::Platform
