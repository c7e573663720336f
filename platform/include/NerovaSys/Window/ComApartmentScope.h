// Holds one initialisation of the calling thread's apartment for the life of
// a scope, so that an early return or an exception cannot leave it
// unbalanced.
#pragma once

#include <NerovaSys/Window/ComApartment.h>

namespace Nerova::Sys {

class ComApartmentScope {
public:
  ComApartmentScope() : result_(ComApartment::initialize()) {}
  ~ComApartmentScope() {
    if (held_) ComApartment::uninitialize();
  }
  ComApartmentScope(const ComApartmentScope&) = delete;
  ComApartmentScope& operator=(const ComApartmentScope&) = delete;

  ComApartment::Result result() const { return result_; }

  /// Hands the initialisation to the caller, who balances it later.
  void release() { held_ = false; }

private:
  ComApartment::Result result_;
  bool held_ = true;
};

}  // namespace Nerova::Sys
