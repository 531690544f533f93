// SPDX-License-Identifier: Apache-2.0
// Shared test fixtures live next to this file (include as "support/<Name>.h"). This translation
// unit keeps the fixture library non-empty until the first fixture arrives.
namespace quenasset_test_support {
int LibraryAnchor() { return 0; }
}  // namespace quenasset_test_support
