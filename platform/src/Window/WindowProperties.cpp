#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowProperties.h>

#include "WindowRegistry.h"

#include <algorithm>

namespace Nerova::Sys {

using Detail::WindowRecord;
using Detail::WindowRegistry;

namespace {

auto findProperty(WindowRecord& record, std::u16string_view name) {
  return std::find_if(record.properties.begin(), record.properties.end(),
                      [&](const auto& p) { return Detail::equalsIgnoringCase(p.first, name); });
}

}  // namespace

bool setWindowProperty(WindowHandle window, std::u16string_view name, void* value) {
  WindowRegistry& registry = WindowRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  WindowRecord* record = registry.findWindow(window);
  if (record == nullptr) {
    setLastError(SystemError::InvalidWindowHandle);
    return false;
  }
  if (name.empty()) {
    setLastError(SystemError::InvalidParameter);
    return false;
  }
  auto it = findProperty(*record, name);
  if (it != record->properties.end())
    it->second = value;
  else
    record->properties.emplace_back(std::u16string(name), value);
  return true;
}

void* windowProperty(WindowHandle window, std::u16string_view name) {
  WindowRegistry& registry = WindowRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  WindowRecord* record = registry.findWindow(window);
  if (record == nullptr) return nullptr;
  auto it = findProperty(*record, name);
  return it != record->properties.end() ? it->second : nullptr;
}

void* removeWindowProperty(WindowHandle window, std::u16string_view name) {
  WindowRegistry& registry = WindowRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  WindowRecord* record = registry.findWindow(window);
  if (record == nullptr) return nullptr;
  auto it = findProperty(*record, name);
  if (it == record->properties.end()) return nullptr;
  void* value = it->second;
  record->properties.erase(it);
  return value;
}

}  // namespace Nerova::Sys
