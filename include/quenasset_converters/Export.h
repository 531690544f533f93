#pragma once

/// Marks a class or function of the converters module as exported: visible to the host that
/// loads the module. Everything not marked stays hidden inside the shared library.
#if defined(__GNUC__) || defined(__clang__)
#define QUENASSET_CONVERTERS_API __attribute__((visibility("default")))
#else
#define QUENASSET_CONVERTERS_API
#endif
