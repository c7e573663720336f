// Per-thread message queues: post, send, peek, get and dispatch to the
// window procedure of the window's class.
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>

namespace Nerova::Sys {

enum class PeekMode { NoRemove = 0, Remove = 1 };

/// Appends a message to the queue of the thread that owns the window; a null
/// window posts to the calling thread itself. Safe from any thread. False
/// with SystemError::InvalidWindowHandle for a handle of no window of the
/// layer.
bool postMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);

/// Appends Msg::Quit with the exit code to the calling thread's queue.
void postQuitMessage(int exitCode);

/// Calls the window's procedure at once, on the calling thread, and returns
/// its result; 0 with SystemError::InvalidWindowHandle for a handle of no
/// window of the layer.
MessageResult sendMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);

/// Looks at the calling thread's queue, oldest first, for a message of the
/// window (any message, thread messages included, when the filter is null).
bool peekMessage(Message& message, PeekMode mode, WindowHandle filter = nullptr);

/// Takes the oldest message of the calling thread's queue, waiting for one
/// when the queue is empty. Returns false for Msg::Quit, true otherwise.
bool getMessage(Message& message);

/// Key messages are not turned into character messages here: whoever feeds
/// key input posts the character messages too. Returns false.
bool translateMessage(const Message& message);

/// Hands the message to its window's procedure and returns the result; a
/// thread message, or one for a window that is gone, gives 0.
MessageResult dispatchMessage(const Message& message);

/// What a window does with a message its procedure leaves alone: Close
/// destroys the window; everything else is ignored. Returns 0.
MessageResult defaultWindowProc(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);

/// Number of messages waiting in the calling thread's queue.
std::size_t pendingMessageCount();

} // namespace Nerova::Sys
