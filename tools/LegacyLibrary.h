#pragma once

/// The legacy material library document of a scene ("QUENLibrary") and the mark that tells the
/// scene processor a scene is already converted: the document names the base asset library.

class KVyxDocument;
class KVyxScene;

namespace quenasset_tool {

/// The name of the legacy library document the scene processor converts.
inline constexpr const char* kLegacyLibraryName = "QUENLibrary";
/// The file name by which a library document is known as the base asset library.
inline constexpr const char* kBaseLibraryFileName = "assetlibrary_base.quenlib";

/// The first document that `scene` refers to named exactly "QUENLibrary", as the scene processor
/// finds it; null when there is none or `scene` is null.
KVyxDocument* FindLegacyLibraryDocument(const KVyxScene* scene);

/// True when the URL of `document`'s information names the base asset library file.
bool IsBaseAssetLibrary(const KVyxDocument& document);

/// Makes the URL of `document`'s information name the base asset library: the last part of the
/// URL's path becomes "assetlibrary_base.quenlib" (the whole URL when it has no path), and a
/// document without information gets one. A scene processor then leaves the scene alone, so a
/// second upgrade does not replace the objects made by the first.
void MarkAsBaseAssetLibrary(KVyxDocument& document);

}  // namespace quenasset_tool
