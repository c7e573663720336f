// The process-wide registry of window classes, keyed by name (compared
// without regard to ASCII case).
#pragma once

#include <NerovaSys/Window/WindowTypes.h>

#include <cstdint>
#include <string_view>

namespace Nerova::Sys {

struct WindowClassDesc {
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
    ModuleHandle module = nullptr;
    IconHandle icon = nullptr;
    CursorHandle cursor = nullptr;
    std::intptr_t background = 0; ///< a system colour index + 1, or 0
    std::u16string_view name;
};

/// Registers a class. Returns its atom (never 0), or 0 with the last error
/// set: SystemError::ClassAlreadyExists for a name already registered,
/// SystemError::InvalidParameter without a name or a procedure.
std::uint16_t registerWindowClass(const WindowClassDesc& desc);

/// Removes a class. Fails (false) with SystemError::ClassDoesNotExist for an
/// unknown name, SystemError::ClassHasWindows while windows of it exist.
bool unregisterWindowClass(std::u16string_view name, ModuleHandle module);

bool isWindowClassRegistered(std::u16string_view name);

/// The module token of the process's executable.
ModuleHandle moduleHandle();
/// The system's arrow cursor.
CursorHandle arrowCursor();

} // namespace Nerova::Sys
