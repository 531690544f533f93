// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The library that `translate -o` writes: the input library with each translated material
/// definition replaced by a "Generic" definition of the same name.

namespace morvane::platform::assets {
class AssetDefinition;
class AssetInstance;
class AssetLibrary;
}  // namespace morvane::platform::assets

namespace quenasset_tool {

/// Adds to `library` a definition named as `original`, of the schema of `translated`, whose
/// asset properties (kinds, flags, units, texts, values, connection switches and connected
/// instances) are those of `translated`, then destroys `original`. Both must belong to
/// `library`. Returns false, changing nothing, when they do not, or when `translated` has no
/// schema; a property that cannot be copied is left out.
bool ReplaceWithTranslation(morvane::platform::assets::AssetLibrary& library,
                            morvane::platform::assets::AssetDefinition& original,
                            const morvane::platform::assets::AssetInstance& translated);

}  // namespace quenasset_tool
