// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Marks a class or function of the stand-in platform library (quenasset_host) as visible to
/// programs and modules that link it; everything else in the library stays hidden.
#if defined(__GNUC__) || defined(__clang__)
#define QUENASSET_HOST_API __attribute__((visibility("default")))
#else
#define QUENASSET_HOST_API
#endif
