// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The legacy material library document of a scene ("QUENLibrary") and the marks that keep a
/// second upgrade from replacing again what the first replaced: the document names the base
/// asset library once nothing convertible is left; until then each replacement the document holds
/// carries a marker property.

#include <vector>

class KVyxDocument;
class KVyxObject;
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

/// The Bool property, true, that marks an object of the "QUENLibrary" document as made by an
/// upgrade (the replacement of a legacy object), while the document still holds objects a later
/// upgrade may convert.
inline constexpr const char* kReplacementMarker = "quenasset_replacement";

/// True when `object` carries the replacement marker, true.
bool IsMarkedReplacement(const KVyxObject& object);
/// Gives `object` the replacement marker.
void MarkReplacement(KVyxObject& object);
/// Takes the replacement marker off `object`; nothing when it has none.
void UnmarkReplacement(KVyxObject& object);

/// True when `object` is of one of the classes the scene processor replaces (environments,
/// lights, procedural geometry, surface materials, textures, swatch scenes, scene effects).
bool IsOfLegacyClass(const KVyxObject& object);

/// True when nothing in `scene` is left that material replacement could convert: `document` (its
/// "QUENLibrary" document) holds no object of a legacy class that is not a marked replacement or
/// one of `replacements`, and the scene no object of a legacy class made from an object of
/// `document`, and no Phong or Lambert material of its own.
bool NothingLeftToReplace(const KVyxScene& scene, const KVyxDocument& document,
                          const std::vector<const KVyxObject*>& replacements);

/// One run of the scene processor on a scene, as its "QUENLibrary" document sees it. While it
/// lives, the marked replacements of earlier upgrades are out of the document, so that the
/// processor, which replaces every legacy object of the document, leaves them alone. `Finish`
/// puts them back where they were (each in its place among the document's objects, and the
/// document in its place among each one's destinations); objects the processor added come after
/// the document's earlier objects, as they do without this. A null document takes nothing out.
class LibraryDocumentRun {
public:
    explicit LibraryDocumentRun(KVyxDocument* document);
    LibraryDocumentRun(const LibraryDocumentRun&) = delete;
    LibraryDocumentRun& operator=(const LibraryDocumentRun&) = delete;
    /// Finishes the run, unless `Finish` did already.
    ~LibraryDocumentRun();

    /// Puts the objects taken out back and works out what the run did; later calls do nothing.
    void Finish();
    /// The marked replacements that were taken out.
    const std::vector<KVyxObject*>& SetAside() const { return mHidden; }
    /// After `Finish`: the objects the run added to the document, in order.
    const std::vector<KVyxObject*>& Added() const { return mAdded; }
    /// After `Finish`: true when an object of the document was destroyed (replaced).
    bool AnyReplaced() const { return mAnyReplaced; }

private:
    KVyxDocument* mDocument = nullptr;
    /// The document's objects before any was taken out.
    std::vector<KVyxObject*> mMembers;
    std::vector<KVyxObject*> mHidden;
    /// The destination objects of each hidden object before it was taken out.
    std::vector<std::vector<KVyxObject*>> mDestinations;
    /// For each member not taken out, in order, an object that refers to it while it lives.
    std::vector<KVyxObject*> mFollowers;
    std::vector<KVyxObject*> mAdded;
    bool mAnyReplaced = false;
    bool mFinished = false;

    bool IsHidden(const KVyxObject* object) const;
};

}  // namespace quenasset_tool
