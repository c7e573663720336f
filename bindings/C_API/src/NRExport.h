// Included first by every export source: the public header in the form that
// marks the exports visible, with the build's text type.
#pragma once

#include <Nerova/Base/Common.h>

#ifndef NEROVA_BUILDING_LIBRARY
#define NEROVA_BUILDING_LIBRARY 1
#endif
#if NEROVA_UNICODE && !defined(NEROVA_WIDE)
#define NEROVA_WIDE 1
#endif

#include <NerovaC.h>

#include <type_traits>

static_assert(std::is_same_v<NRChar, Nerova::TChar>, "the public text type must be the build's");
static_assert(sizeof(NRVariant) == 20, "hosts rely on a 20-byte variant record");
