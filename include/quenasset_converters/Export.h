// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Marks a class or function of the converters module as exported: visible to the host that
/// loads the module. Everything not marked stays hidden inside the shared library.
///
/// QUENASSET_CONVERTERS_LOCAL marks a member of an exported class that stays inside the shared
/// library: a private step a host has no use for.
#if defined(__GNUC__) || defined(__clang__)
#define QUENASSET_CONVERTERS_API __attribute__((visibility("default")))
#define QUENASSET_CONVERTERS_LOCAL __attribute__((visibility("hidden")))
#else
#define QUENASSET_CONVERTERS_API
#define QUENASSET_CONVERTERS_LOCAL
#endif
