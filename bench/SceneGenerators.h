// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Synthetic scenes and asset libraries of any size, built in code, for the benchmarks.
///
/// - `LegacyMaterialScene`: a scene written by an older tool. Its "QUENLibrary" holds N/10 legacy
///   materials (40 properties each, a legacy "Bitmap" texture on the diffuse colour); N scene
///   materials refer to them; N/10 mesh nodes use one to three of them each. The current asset
///   library holds one material definition per legacy material (40 asset properties, a
///   "UnifiedBitmap" instance connected to the diffuse colour) and "UnifiedBitmap".
/// - `DunmoLightScene`: a tree of N nodes; one node in ten carries a photometric light of the
///   modelling application, one in a hundred a daylight portal; a daylight system, an
///   environment and a photographic exposure control. The light library holds
///   "GenericPhotometricLight", "DaylightPortal" and "SunAndSky".
/// - `MaterialInstanceSet`: N material instances spread over the seventeen schemas of the
///   schema table, one in four with a bitmap texture on its colour, and a library with "Generic"
///   (40 properties) and "UnifiedBitmap".

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/AssetTypes.h"
#include "vyx/KString.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImageProcessSimpleToneMapper.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

// Nested parameter blocks made by path, as the tests make them.
#include "tests/support/PropertyPaths.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quenasset_bench {

namespace assets = morvane::platform::assets;
namespace ValueKind = morvane::platform::assets::ValueKind;
namespace PropertyFlag = morvane::platform::assets::PropertyFlag;

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

// Unit codes for scalar asset properties. They mean something only together with
// PropertyFlag::Distance, so the scalars that carry one of these codes also pass that flag:
// kMetres in two rows of MaterialProperties(), kInches in the real-world scales and offsets of
// AddUnifiedBitmap.
constexpr std::int32_t kMetres = 0x2001;
constexpr std::int32_t kInches = 0x2016;

/// "<prefix> <index>", the index zero-padded to seven digits.
inline std::string Numbered(const char* prefix, long index) {
    // The buffer bounds the result: snprintf cuts longer text off and still ends it with a zero.
    // Seven digits is a minimum width, so names sort by index up to 9999999 and grow longer after
    // that. Numbered("Material", 42) gives "Material 0000042".
    char text[96];
    std::snprintf(text, sizeof text, "%s %07ld", prefix, index);
    return text;
}

/// A value that differs from object to object, in [0, 1).
inline double Vary(long index, int salt) {
    // The last three digits of a linear mix of index and salt, so the value is repeatable from run
    // to run. 7919 shares no factor with 1000, so for one salt the values run through all 1000
    // steps before they repeat. Index 0 with salt 1 gives 104729 % 1000 = 729, hence 0.729; with
    // salt 2 it gives 0.458. The index must not be negative, or the remainder and the result could
    // be negative too.
    return static_cast<double>((index * 7919 + salt * 104729) % 1000) / 1000.0;
}

// ---- property tables --------------------------------------------------------------------------

/// One property of a material: its asset kind (and flags and unit for scalars) and the data
/// type the legacy scene stores it with.
struct MaterialProperty {
    const char* name;
    // One of the ValueKind constants. AddMaterialAssetProperty switches on it to choose the
    // builder call, while the legacy side ignores it and goes by legacyType.
    int kind;
    // Flags and unit reach the asset only through the scalar branch of AddMaterialAssetProperty;
    // for the other kinds they are ignored and stay 0 in the table.
    std::uint32_t flags;
    std::int32_t unit;
    // Chosen independently of kind: generic_glossiness and generic_bump_amount are both scalars on
    // the asset side, but one is stored as a float and the other as a double, and the enumeration
    // rows are stored as plain integers. A conversion between the two sides therefore meets more
    // than one source type for the same kind.
    KVyxDataType legacyType;
};

/// The 40 properties of a current material ("Generic" schema) and of its legacy predecessor. The
/// diffuse colour (row 0) carries the texture.
inline const std::vector<MaterialProperty>& MaterialProperties() {
    // Built on the first call and then shared, so each call returns the same vector at the same
    // address. BuildAssets and BuildScene depend on that when they recognise row 0 by comparing
    // addresses. Row positions matter as well: BuildScene picks rows 0, 2, 9 and 36 by number, so
    // a row inserted before one of them changes which properties the scene materials override.
    static const std::vector<MaterialProperty> rows = {
        {"generic_diffuse", ValueKind::Color, 0, 0, DTColor4},
        {"generic_diffuse_image_fade", ValueKind::Scalar, 0, 0, DTFloat},
        {"generic_glossiness", ValueKind::Scalar, 0, 0, DTFloat},
        {"generic_is_metal", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_reflectivity_at_0deg", ValueKind::Scalar, 0, 0, DTFloat},
        {"generic_reflectivity_at_90deg", ValueKind::Scalar, 0, 0, DTFloat},
        {"generic_reflection_glossy_samples", ValueKind::Integer, 0, 0, DTInteger},
        {"generic_refraction_glossy_samples", ValueKind::Integer, 0, 0, DTInteger},
        {"generic_bump_map", ValueKind::Color, 0, 0, DTColor4},
        {"generic_bump_amount", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_bump_is_normal", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_transparency", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_transparency_image_fade", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_refraction_index", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_refraction_translucency_weight", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_cutout_opacity", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_self_illum_luminance", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_self_illum_color_temperature", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_self_illum_filter_map", ValueKind::Color, 0, 0, DTColor4},
        {"generic_backface_cull", ValueKind::Boolean, 0, 0, DTBool},
        {"color_by_object", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_ao_on", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_ao_samples", ValueKind::Integer, 0, 0, DTInteger},
        {"generic_ao_distance", ValueKind::Scalar, PropertyFlag::Distance, kMetres, DTDistance},
        {"generic_ao_details", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_roundcorners_on", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_roundcorners_radius", ValueKind::Scalar, PropertyFlag::Distance, kMetres,
         DTDistance},
        {"generic_roundcorners_allow_different_materials", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_diffuse_color_mode", ValueKind::Enumeration, 0, 0, DTInteger},
        {"generic_reflection_color", ValueKind::Color, 0, 0, DTColor4},
        {"generic_reflection_mode", ValueKind::Enumeration, 0, 0, DTInteger},
        {"generic_anisotropy", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_anisotropy_angle", ValueKind::Scalar, 0, 0, DTDouble},
        {"generic_emission_color", ValueKind::Color, 0, 0, DTColor4},
        {"generic_tint_enabled", ValueKind::Boolean, 0, 0, DTBool},
        {"generic_tint_color", ValueKind::Color, 0, 0, DTColor4},
        {"generic_material_id", ValueKind::Integer, 0, 0, DTInteger},
        {"generic_render_quality", ValueKind::Enumeration, 0, 0, DTInteger},
        {"generic_keywords", ValueKind::String, 0, 0, DTString},
        {"generic_thumbnail", ValueKind::Uri, 0, 0, DTXRefUri},
    };
    return rows;
}

/// Adds the asset property `row` to `target` with a value derived from `index`.
inline assets::AssetProperty* AddMaterialAssetProperty(assets::AssetLibraryBuilder& builder,
                                                       assets::AssetObject& target,
                                                       const MaterialProperty& row, long index) {
    // Shared by the colour and scalar branches. For index 1 it is 0.648, which makes the colour
    // (0.648, 0.5, 0.352, 1.0) and each scalar 0.648; the constant salt gives the scalars of one
    // material the same value.
    const double v = Vary(index, 1);
    switch (row.kind) {
        case ValueKind::Color:
            return builder.AddColor(target, row.name, v, 0.5, 1.0 - v, 1.0);
        case ValueKind::Scalar:
            // The builder takes the unit before the flags, the reverse of their order in
            // MaterialProperty. Both are integers, so swapping them would still compile.
            return builder.AddScalar(target, row.name, v, row.unit, row.flags);
        case ValueKind::Boolean:
            return builder.AddBoolean(target, row.name, (index & 1) != 0);
        case ValueKind::Integer:
            // Cycles through 0 to 15, and the enumerations below through 0 to 2, so the numbers
            // stay small however large the scene grows.
            return builder.AddInteger(target, row.name, static_cast<std::int32_t>(index % 16));
        case ValueKind::Enumeration:
            return builder.AddEnumeration(target, row.name, static_cast<std::int32_t>(index % 3));
        case ValueKind::String:
            return builder.AddString(target, row.name, "interior;finish");
        case ValueKind::Uri:
            return builder.AddUri(target, row.name, {"thumbnails/material.png"});
        default:
            // Reached by a kind without a branch here, such as ValueKind::Reference. No row of
            // MaterialProperties() has one, but BuildAssets still tests for null before it
            // connects a texture to the result.
            return nullptr;
    }
}

/// Creates the legacy scene property `row` on `object` with a value derived from `index`
/// (`salt` makes scene overrides differ from library values).
inline KVyxProperty AddLegacyProperty(KVyxObject* object, const MaterialProperty& row, long index,
                                      int salt) {
    // The property exists from here on, whatever the switch does. The switch goes by the basic
    // type behind the data type, and each branch passes the address of a local together with a
    // type tag, so the C++ type of that local has to match the tag.
    KVyxProperty property = KVyxProperty::Create(object, row.legacyType, row.name);
    // BuildScene passes salt 1 for library materials and 2 for scene materials. At index 0 the red
    // channel of the diffuse colour is thus 0.729 in the library and 0.458 in the scene, which
    // makes an override distinguishable from the value it hides.
    const double v = Vary(index, salt);
    switch (row.legacyType.GetType()) {
        case eVyxDouble4: {
            const KVyxColor color(v, 0.25, 0.75, 1.0);
            property.Set(&color, eVyxDouble4, false);
            break;
        }
        case eVyxFloat: {
            // A float of its own is needed because the value goes by address under the eVyxFloat
            // tag; the address of the double v would not fit that tag.
            const float value = static_cast<float>(v);
            property.Set(&value, eVyxFloat, false);
            break;
        }
        case eVyxDouble:
            property.Set(&v, eVyxDouble, false);
            break;
        case eVyxBool: {
            // Tests the second bit, so the values run false, false, true, true, whereas the asset
            // side tests the first bit and alternates. The salt has no part in it: a boolean has
            // the same value for the same index in library and scene.
            const bool value = (index & 2) != 0;
            property.Set(&value, eVyxBool, false);
            break;
        }
        case eVyxInt: {
            // Gives 0 to 6. The salt shifts the cycle by one step between library and scene: index
            // 0 gives 1 with salt 1 and 2 with salt 2. Enumeration rows come through here too,
            // since their legacy type is DTInteger.
            const int value = static_cast<int>((index + salt) % 7);
            property.Set(&value, eVyxInt, false);
            break;
        }
        case eVyxDistance: {
            // The added 0.01 keeps the distance above zero even where Vary returns 0; the result
            // lies from 0.01 up to just under 1.01 metres.
            const vyxDistance value(0.01 + v, "m");
            property.Set(&value, eVyxDistance, false);
            break;
        }
        case eVyxString: {
            const KString value("legacy;material");
            property.Set(&value, eVyxString, false);
            break;
        }
        case eVyxURI: {
            vyxURI value;
            value.AddURI(KString("thumbnails/legacy.png"));
            property.Set(&value, eVyxURI, false);
            break;
        }
        // A type without a branch leaves the property created but with no value written. A new
        // legacyType in the table needs its own case here to receive data.
        default:
            break;
    }
    // Handed back so that the caller can connect a source to it, as BuildScene does with the
    // bitmap of row 0; the calls for scene overrides drop it.
    return property;
}

// ---- property census --------------------------------------------------------------------------

/// True for the data types of one number or a fixed group of numbers (booleans, integers,
/// enumerations, floats, doubles, vectors, colours, matrices, distances).
inline bool IsScalarDataType(const KVyxDataType& type) {
    // A list of accepted types: whatever is not named here, such as strings, URIs and references,
    // counts as not scalar. Among the legacy rows of a material that leaves out generic_keywords
    // and generic_thumbnail.
    switch (type.GetType()) {
        case eVyxBool:
        case eVyxInt:
        case eVyxLongLong:
        case eVyxFloat:
        case eVyxDouble:
        case eVyxDouble2:
        case eVyxDouble3:
        case eVyxDouble4:
        case eVyxDouble4x4:
        case eVyxEnum:
        case eVyxDistance:
            return true;
        default:
            return false;
    }
}

/// Properties of every object of every document of `manager` (the documents' own included).
struct PropertyCensus {
    long objects = 0;
    long properties = 0;
    // A subset of properties, counted in the same pass, so it can never be larger.
    long scalarProperties = 0;
};

// Visits each document of the manager and then that document's direct source objects, passing both
// to one counting lambda. Nothing is remembered about objects already seen, so an object that is a
// member of two documents is counted once for each of them. The manager is only read.
inline PropertyCensus TakeCensus(const KVyxSdkManager& manager) {
    PropertyCensus census;
    auto count = [&census](const KVyxObject& object) {
        ++census.objects;
        // Follows the object's property chain from the first property until an invalid handle
        // marks the end; an object without properties adds to the object count alone.
        for (KVyxProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property)) {
            ++census.properties;
            if (IsScalarDataType(property.GetPropertyDataType()))
                ++census.scalarProperties;
        }
    };
    for (int d = 0; d < manager.GetDocumentCount(); ++d) {
        const KVyxDocument* document = manager.GetDocument(d);
        // An empty slot is passed over, and so is a null member further down. The object count can
        // therefore be lower than the sum of the member counts.
        if (document == nullptr)
            continue;
        count(*document);
        // Read once before the loop, which holds because counting adds and removes no members.
        const int members = document->GetSrcObjectCount();
        for (int m = 0; m < members; ++m) {
            if (const KVyxObject* member = document->GetSrcObject(m))
                count(*member);
        }
    }
    return census;
}

// ---- scene of legacy materials ----------------------------------------------------------------

/// The "UnifiedBitmap" texture definition of a current library.
inline assets::AssetDefinition* AddUnifiedBitmap(assets::AssetLibraryBuilder& builder,
                                                 const assets::AssetSchema* schema) {
    // The definition is made first because the builder calls below each take it as their target.
    // The names use two prefixes, unifiedbitmap_ for the bitmap's own settings and texture_ for
    // placement, where the legacy texture of AddLegacyBitmap has the single prefix bitmap_.
    // Whatever maps one to the other has to translate names as well as values.
    assets::AssetDefinition* bitmap = builder.AddDefinition("UnifiedBitmap", schema);
    builder.AddUri(*bitmap, "unifiedbitmap_Bitmap", {""});
    // Scale is held separately for X and Y and in inches. The legacy texture holds one
    // bitmap_RealWorldScale of 1.2 metres, so the pair exercises both a unit conversion and a
    // split of one value into two.
    builder.AddScalar(*bitmap, "unifiedbitmap_RealWorldScaleX", 1.0, kInches,
                      PropertyFlag::Distance);
    builder.AddScalar(*bitmap, "unifiedbitmap_RealWorldScaleY", 1.0, kInches,
                      PropertyFlag::Distance);
    builder.AddBoolean(*bitmap, "unifiedbitmap_Invert", false);
    // From here on most scalars are passed without a unit and flags and take the builder's
    // defaults; only the two real-world offsets are distances again.
    builder.AddScalar(*bitmap, "unifiedbitmap_RGBAmount", 1.0);
    builder.AddScalar(*bitmap, "texture_UOffset", 0.0);
    builder.AddScalar(*bitmap, "texture_VOffset", 0.0);
    builder.AddScalar(*bitmap, "texture_UScale", 1.0);
    builder.AddScalar(*bitmap, "texture_VScale", 1.0);
    builder.AddScalar(*bitmap, "texture_WAngle", 0.0);
    builder.AddScalar(*bitmap, "texture_RealWorldOffsetX", 0.0, kInches, PropertyFlag::Distance);
    builder.AddScalar(*bitmap, "texture_RealWorldOffsetY", 0.0, kInches, PropertyFlag::Distance);
    builder.AddBoolean(*bitmap, "texture_URepeat", true);
    builder.AddBoolean(*bitmap, "texture_VRepeat", true);
    builder.AddInteger(*bitmap, "texture_MapChannel", 1);
    builder.AddString(*bitmap, "texture_Label", "bitmap");
    return bitmap;
}

/// A legacy "Bitmap" texture of the library document, its properties carrying the prefix
/// "bitmap_".
inline KVyxTexture* AddLegacyBitmap(KVyxObject* container, long index) {
    KVyxTexture* texture = KVyxTexture::Create(container, "Bitmap");
    vyxURI file;
    // The remainder limits the scene to 1000 different file names: index 1234 gives "textures/wood
    // 0000234", the same as index 234. Large scenes thus have many textures that share an image
    // path.
    file.AddURI(KString(Numbered("textures/wood", index % 1000).c_str()));
    KVyxProperty::Create(texture, DTXRefUri, "bitmap_Bitmap").Set(&file, eVyxURI, false);
    // The U offset is stored as a float and the V offset as a double, so two sibling values arrive
    // in different types. Salts 3 and 4 keep them apart: index 0 gives 0.187 for U and 0.916 for
    // V.
    const float uOffset = static_cast<float>(Vary(index, 3));
    KVyxProperty::Create(texture, DTFloat, "bitmap_UOffset").Set(&uOffset, eVyxFloat, false);
    const double vOffset = Vary(index, 4);
    KVyxProperty::Create(texture, DTDouble, "bitmap_VOffset").Set(&vOffset, eVyxDouble, false);
    const double scale = 2.0;
    KVyxProperty::Create(texture, DTDouble, "bitmap_UScale").Set(&scale, eVyxDouble, false);
    KVyxProperty::Create(texture, DTDouble, "bitmap_VScale").Set(&scale, eVyxDouble, false);
    const double angle = 15.0;
    KVyxProperty::Create(texture, DTDouble, "bitmap_WAngle").Set(&angle, eVyxDouble, false);
    // One distance stands for both directions, stored as a value with its unit rather than as a
    // bare number.
    const vyxDistance realWorld(1.2, "m");
    KVyxProperty::Create(texture, DTDistance, "bitmap_RealWorldScale")
        .Set(&realWorld, eVyxDistance, false);
    const bool invert = false;
    KVyxProperty::Create(texture, DTBool, "bitmap_Invert").Set(&invert, eVyxBool, false);
    const int channel = 1;
    KVyxProperty::Create(texture, DTInteger, "bitmap_MapChannel").Set(&channel, eVyxInt, false);
    return texture;
}

/// The scene, the legacy library document and the current asset library of one `Process` run.
struct LegacyMaterialScene {
    // The only owning member. The objects behind the raw pointers below are created under this
    // manager and never released by this struct, so those pointers must not be used once the
    // struct is gone.
    ManagerPtr manager;
    // Stays null when the scene is built without an asset library.
    assets::AssetLibrary* assetLibrary = nullptr;
    KVyxScene* scene = nullptr;
    KVyxLibrary* legacyLibrary = nullptr;
    /// The definition each legacy object is replaced from, library objects first: what the
    /// materialisation floor makes.
    std::vector<const assets::AssetDefinition*> replacements;
    // Counts the scene materials alone; library materials, textures and mesh nodes are not
    // included.
    long sceneObjects = 0;

    /// `withAssetLibrary` false builds the scene and its legacy library alone (what a scene file
    /// holds); `replacements` stays empty then.
    explicit LegacyMaterialScene(long objectCount, bool withAssetLibrary = true)
        : manager(KVyxSdkManager::Create()) {
        // At least one, so that a scene of fewer than ten objects still has a library material to
        // refer to and the remainder by materialCount in BuildScene never divides by zero. 25
        // objects give 2 library materials, 5 objects give 1.
        const long materialCount = std::max(1L, objectCount / 10);
        if (withAssetLibrary)
            BuildAssets(materialCount);
        // Has to follow BuildAssets, because it fills replacements from mDefinitions and mBitmap
        // while it creates the legacy objects.
        BuildScene(objectCount, materialCount);
    }

private:
    // Entry i belongs to legacy material i. Since materialCount is at least 1, an empty list means
    // that no asset library was asked for, and BuildScene uses it as that test.
    std::vector<assets::AssetDefinition*> mDefinitions;
    // One definition for the whole library; each material definition gets its own new instance of
    // it.
    assets::AssetDefinition* mBitmap = nullptr;

    void BuildAssets(long materialCount) {
        assetLibrary = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Current Assets");
        assets::AssetLibraryBuilder builder(*assetLibrary);
        // Made first because its pointer is handed to the next call, which builds the bitmap's
        // schema upon it. A reader that looks for the texture schema type has to go one level up
        // from the definition's own schema.
        const assets::AssetSchema* texture = builder.AddSchema("TextureSchema", "texture");
        const assets::AssetSchema* unifiedBitmap =
            builder.AddSchema("UnifiedBitmapSchema", "", texture);
        const assets::AssetSchema* generic = builder.AddSchema("Generic", "materialappearance");
        mBitmap = AddUnifiedBitmap(builder, unifiedBitmap);

        mDefinitions.reserve(static_cast<std::size_t>(materialCount));
        for (long i = 0; i < materialCount; ++i) {
            // Takes the same name as legacy material i, since BuildScene calls Numbered with the
            // same prefix and the same range. The prefixes on both sides have to change together
            // if materials are to be matched by name.
            assets::AssetDefinition* definition =
                builder.AddDefinition(Numbered("Material", i).c_str(), generic);
            for (const MaterialProperty& row : MaterialProperties()) {
                assets::AssetProperty* property =
                    AddMaterialAssetProperty(builder, *definition, row, i);
                // Row 0 is recognised by its address, which works because the loop variable is a
                // reference into the one shared table; a loop over copies would never match and
                // the definitions would lose their textures. The null test covers a kind for which
                // nothing was added.
                if (property != nullptr && &row == &MaterialProperties().front())
                    builder.ConnectNewInstance(*property, *mBitmap);
            }
            mDefinitions.push_back(definition);
        }
    }

    void BuildScene(long objectCount, long materialCount) {
        scene = KVyxScene::Create(manager.get(), "Scene");
        legacyLibrary = KVyxLibrary::Create(manager.get(), "QUENLibrary");

        // The legacy library: materials fed by their bitmap textures.
        std::vector<KVyxSurfaceMaterial*> libraryMaterials;
        // Kept in creation order, so that the scene materials below can find library material i by
        // its position.
        libraryMaterials.reserve(static_cast<std::size_t>(materialCount));
        for (long i = 0; i < materialCount; ++i) {
            KVyxSurfaceMaterial* material =
                KVyxSurfaceMaterial::Create(legacyLibrary, Numbered("Material", i).c_str());
            for (const MaterialProperty& row : MaterialProperties()) {
                // Creates the full set of 40 rows on the library material, in table order. The
                // handle is kept only for the texture connection of row 0.
                KVyxProperty property = AddLegacyProperty(material, row, i, 1);
                // Each material gets a bitmap of its own. The texture is created in the library
                // document, next to the material, and tied to it only by this connection to the
                // diffuse colour.
                if (&row == &MaterialProperties().front())
                    property.ConnectSrcObject(AddLegacyBitmap(legacyLibrary, i));
            }
            libraryMaterials.push_back(material);
            // Two entries for each library material, its definition and then the bitmap's, to
            // match the material and its texture. Together with one entry for each scene material
            // the list has 2 * materialCount + objectCount entries: 100 objects and 10 library
            // materials give 120.
            if (!mDefinitions.empty()) {
                replacements.push_back(mDefinitions[static_cast<std::size_t>(i)]);
                replacements.push_back(mBitmap);
            }
        }

        // Scene materials made from them, each with a few values of its own.
        std::vector<KVyxSurfaceMaterial*> sceneMaterials;
        sceneMaterials.reserve(static_cast<std::size_t>(objectCount));
        const std::vector<MaterialProperty>& rows = MaterialProperties();
        for (long j = 0; j < objectCount; ++j) {
            // Deals the library materials out in turn. With 100 objects and 10 library materials,
            // scene materials 3, 13 and so on up to 93 refer to library material 3.
            const long source = j % materialCount;
            KVyxSurfacePhong* material =
                KVyxSurfacePhong::Create(scene, Numbered("Scene material", j).c_str());
            // The link to the library material stands in for most of its values: of the 40 table
            // rows only four are created on the scene material itself, and the rest have to be
            // found through this reference.
            material->SetReferenceTo(libraryMaterials[static_cast<std::size_t>(source)]);
            // By position in MaterialProperties(): diffuse colour, glossiness, bump amount and
            // material id, stored as colour, float, double and integer. The casts give the list a
            // single element type that fits the vector's index.
            for (std::size_t row : {std::size_t(0), std::size_t(2), std::size_t(9),
                                    std::size_t(36)}) {
                // Index j and salt 2 differ from the i and 1 used for the library. Scene material
                // 0 gets a bump amount of 0.458 where its library material has 0.729.
                AddLegacyProperty(material, rows[row], j, 2);
            }
            sceneMaterials.push_back(material);
            // One entry only, as a scene material has no texture of its own; its diffuse override
            // is created without a connection.
            if (!mDefinitions.empty())
                replacements.push_back(mDefinitions[static_cast<std::size_t>(source)]);
        }
        sceneObjects = objectCount;

        // Mesh nodes using one to three of them.
        KVyxNode* root = scene->GetRootNode();
        // Same rule as for the library materials: a tenth of the objects, but at least one node.
        const long nodeCount = std::max(1L, objectCount / 10);
        for (long k = 0; k < nodeCount; ++k) {
            KVyxNode* node = KVyxNode::Create(scene, Numbered("Mesh node", k).c_str());
            root->AddChild(node);
            // The mesh is created beside the node and then attached to it. It gets one layer and
            // no vertices, so the node's cost lies in its materials and not in geometry.
            KVyxMesh* mesh = KVyxMesh::Create(scene, Numbered("Mesh", k).c_str());
            mesh->CreateLayer();
            node->SetNodeAttribute(mesh);
            // Runs 1, 2, 3, 1 and so on with k, an average of two materials for each node over a
            // full cycle.
            const long used = 1 + k % 3;
            for (long m = 0; m < used; ++m) {
                // Node 2 uses materials 20, 23 and 26. The starts are ten apart and the offsets at
                // most 6, so no two nodes share a material, and those whose number ends in
                // something other than 0, 3 or 6 are used by no node. objectCount is the divisor
                // and must be at least 1.
                node->AddMaterial(
                    sceneMaterials[static_cast<std::size_t>((k * 10 + m * 3) % objectCount)]);
            }
        }
    }
};

// ---- scene of modelling-application lights ----------------------------------------------------

/// A property of a light or environment definition: name and data type.
struct DefinitionProperty {
    const char* name;
    // Only the type is given: AddDefinition creates the property with it and writes no value.
    KVyxDataType dataType;
};

inline const std::vector<DefinitionProperty>& GenericPhotometricLightProperties() {
    // The names and types deliberately need not match what AddPhotometricParameters writes to a
    // scene light: hotSpot is a float here and a double there, rgbLightColor has three components
    // against four, and webTransform is one matrix against three rotation angles. When a row
    // changes, compare it with that function.
    static const std::vector<DefinitionProperty> rows = {
        {"lightobjectareatype", DTInteger}, {"lightobjectexponent", DTDouble},
        {"lightobjectvisible", DTBool},     {"distribution", DTInteger},
        {"keyword", DTString},              {"description", DTString},
        {"thumbnail", DTString},            {"lightobjecttype", DTInteger},
        {"on", DTBool},                     {"shadowOn", DTBool},
        {"rgbLightColor", DTColor3},        {"lightColorUnits", DTInteger},
        {"filterColor", DTColor3},          {"intensityValue", DTDouble},
        {"intensityUnits", DTInteger},      {"atmosShadowOn", DTBool},
        {"atmosShadowOpacity", DTDouble},   {"atmosShadowColAmnt", DTDouble},
        {"shadowDensity", DTDouble},        {"useShadowColMap", DTBool},
        {"shadowCol", DTColor3},            {"shadowColMap", DTString},
        {"hotSpot", DTFloat},               {"fallOff", DTFloat},
        {"lightProfileFileName", DTString}, {"webTransform", DTDouble44},
        {"webHasSymmetry", DTBool},         {"contrast", DTDouble},
        {"softDiffEdges", DTDouble},        {"projMapOn", DTBool},
        {"projMap", DTString},              {"diffuse", DTBool},
        {"specular", DTBool},               {"ambientOnly", DTBool},
        {"physicalScale", DTFloat},         {"meterScale", DTFloat},
        {"exclusionList", DTBool},
    };
    return rows;
}

inline const std::vector<DefinitionProperty>& DaylightPortalProperties() {
    // Counterpart of AddPortalParameters, under other names: reverse for reversed, length for
    // light_length, cutoff_threshold for cutoff. custom_environment is a reference, for which the
    // scene's portals write nothing.
    static const std::vector<DefinitionProperty> rows = {
        {"on", DTBool},           {"multiplier", DTDouble},
        {"tint_color", DTColor4}, {"reverse", DTBool},
        {"shadows", DTBool},      {"visible", DTBool},
        {"transparency", DTColor4}, {"length", DTDouble},
        {"width", DTDouble},      {"cutoff_threshold", DTFloat},
        {"use_custom_environment", DTBool}, {"lookup_using_fg_rays", DTBool},
        {"custom_environment", DTReference},
    };
    return rows;
}

inline const std::vector<DefinitionProperty>& SunAndSkyProperties() {
    // The only definition built under the "environment" schema type; the two light definitions
    // share "lightappearance".
    static const std::vector<DefinitionProperty> rows = {
        {"sun_direction", DTVector3D}, {"sun_disk_intensity", DTDouble},
        {"sky_multiplier", DTDouble},  {"haze", DTDouble},
        {"horizon_height", DTDouble},  {"saturation", DTDouble},
        {"night_color", DTColor3},
    };
    return rows;
}

using quenasset_test_support::MakePath;

/// Creates the property at `path` and writes `value` with the data type's own code.
template <typename T>
void SetPath(KVyxObject* object, const std::string& path, const KVyxDataType& dataType,
             const T& value) {
    // The data type decides both what is created and which tag describes the value, so T has to be
    // the C++ type behind it. Literals matter for that reason: DTFloat needs 0.5F, as a plain 0.5
    // would pass the address of a double, and DTDouble needs 80.0 instead of 80.
    MakePath(object, path, dataType).Set(&value, dataType.GetType(), false);
}

/// Gives a light the parameter block of a photometric light of the modelling application:
/// distribution `distribution` (0 isotropic, 1 spot, 3 web).
inline void AddPhotometricParameters(KVyxObject* light, long index, int distribution) {
    // Not a complete block name but the start of several: adding "Spotlight|hotSpot" gives
    // "Dunmo|TPointSpotlight|hotSpot". The separator therefore comes with the second part.
    const std::string base = "Dunmo|TPoint";
    // The block itself is made as a compound before its first member is written. The daylight
    // lights at the end of BuildScene get this compound and none of its members.
    MakePath(light, "Dunmo|TPointParameters", DTCompound);
    SetPath(light, base + "Parameters|BlockID_0_ParameterID_1", DTInteger, distribution);
    SetPath(light, base + "Parameters|on", DTBool, true);
    SetPath(light, base + "Parameters|castShadows", DTBool, (index & 1) != 0);
    SetPath(light, base + "Parameters|rgb", DTColor4, KVyxColor(1.0, 0.9, 0.8, 1.0));
    SetPath(light, base + "Parameters|rgbFilter", DTColor4, KVyxColor(1.0, 1.0, 1.0, 1.0));
    // Spread over 1000 up to just under 1500 so that the lights differ: index 3 with salt 5 gives
    // 0.402 and so an intensity of 1201.
    SetPath(light, base + "Parameters|intensity", DTDouble, 1000.0 + Vary(index, 5) * 500.0);
    SetPath(light, base + "Parameters|useMultiplier", DTBool, true);
    SetPath(light, base + "Parameters|multiplier", DTDouble, 80.0);
    SetPath(light, base + "Shadows|atmosShadows", DTBool, false);
    SetPath(light, base + "Shadows|atmosOpacity", DTDouble, 75.0);
    SetPath(light, base + "Shadows|atmosColorAmt", DTDouble, 50.0);
    SetPath(light, base + "Shadows|shadowMultiplier", DTDouble, 1.0);
    SetPath(light, base + "Shadows|shadowColorMapEnable", DTBool, false);
    SetPath(light, base + "Shadows|shadowColor", DTColor4, KVyxColor(0.0, 0.0, 0.0, 1.0));
    SetPath(light, base + "ExtParameters|contrast", DTDouble, 10.0);
    SetPath(light, base + "ExtParameters|softenDiffuseEdge", DTDouble, 5.0);
    SetPath(light, base + "ExtParameters|projector", DTBool, false);
    SetPath(light, base + "ExtParameters|affectDiffuse", DTBool, true);
    SetPath(light, base + "ExtParameters|affectSpecular", DTBool, true);
    SetPath(light, base + "ExtParameters|ambientOnly", DTBool, false);
    // Only spot and web lights get an extra block. Distributions 0 and 2 end with the shared
    // parameters, so a reader must cope with both blocks being absent.
    if (distribution == 1) {
        SetPath(light, base + "Spotlight|hotSpot", DTDouble, 30.0);
        SetPath(light, base + "Spotlight|falloff", DTDouble, 45.0);
    } else if (distribution == 3) {
        SetPath(light, base + "Web|xRotation", DTDouble, 10.0);
        SetPath(light, base + "Web|yRotation", DTDouble, 20.0);
        SetPath(light, base + "Web|zRotation", DTDouble, 90.0);
        SetPath(light, base + "Web|webFile", DTString, KString("webs/downlight.ies"));
    }
}

/// Gives a light the identity and parameters of a daylight portal of the modelling application.
inline void AddPortalParameters(KVyxObject* light) {
    // The three identity numbers lie directly below "Dunmo", outside the parameter block.
    // Photometric lights from AddPhotometricParameters carry none of them, so these and the
    // TexSkyParams block are what sets a portal apart.
    SetPath(light, "Dunmo|ClassIDa", DTInteger, 861693276);
    SetPath(light, "Dunmo|ClassIDb", DTInteger, 941707697);
    SetPath(light, "Dunmo|SuperClassID", DTInteger, 48);
    // Ends with the separator, unlike the base in AddPhotometricParameters, so the bare parameter
    // name is appended to it.
    const std::string base = "Dunmo|TexSkyParams|";
    SetPath(light, base + "on", DTBool, true);
    SetPath(light, base + "multiplier", DTDouble, 2.0);
    SetPath(light, base + "rgbFilter", DTColor4, KVyxColor(1.0, 1.0, 0.9, 1.0));
    SetPath(light, base + "reversed", DTBool, false);
    SetPath(light, base + "castShadows", DTBool, true);
    SetPath(light, base + "Area_Visible", DTBool, false);
    SetPath(light, base + "transparency", DTColor4, KVyxColor(0.1, 0.1, 0.1, 1.0));
    SetPath(light, base + "light_length", DTDouble, 120.0);
    SetPath(light, base + "light_width", DTDouble, 80.0);
    SetPath(light, base + "cutoff", DTFloat, 0.5F);
    SetPath(light, base + "cutoff_rr", DTBool, false);
    SetPath(light, base + "mode", DTInteger, 2);
}

/// A scene of modelling-application lights and its light library.
struct DunmoLightScene {
    // Owns the documents and libraries created under it; the pointers below are borrowed and are
    // valid only as long as it lives.
    ManagerPtr manager;
    assets::AssetLibrary* lightLibrary = nullptr;
    // Kept for direct access, as is the portal's definition. The "SunAndSky" definition has no
    // member here and has to be looked up in lightLibrary.
    assets::AssetDefinition* photometricDefinition = nullptr;
    assets::AssetDefinition* portalDefinition = nullptr;
    KVyxScene* scene = nullptr;
    KVyxImageProcessSimpleToneMapper* toneMapper = nullptr;
    // In order of node number, and limited to lights of the node tree: the sun and sky of the
    // daylight system are not in it.
    std::vector<KVyxLight*> photometricLights;
    std::vector<KVyxLight*> portals;

    /// Nodes of the tree have this many children each.
    static constexpr long kFanOut = 16;

    explicit DunmoLightScene(long nodeCount) : manager(KVyxSdkManager::Create()) {
        BuildLibrary();
        BuildScene(nodeCount);
    }

private:
    assets::AssetDefinition* AddDefinition(assets::AssetLibraryBuilder& builder, const char* name,
                                           const char* assetType,
                                           const std::vector<DefinitionProperty>& properties) {
        // Looks for the schema before adding it, so that definitions of one asset type share it.
        // The portal finds the "lightappearance" schema made for the photometric light, and three
        // definitions end up with two schemas.
        const assets::AssetSchema* schema = lightLibrary->findSchema(assetType);
        if (schema == nullptr)
            schema = builder.AddSchema(assetType, assetType);
        assets::AssetDefinition* definition = builder.AddDefinition(name, schema);
        for (const DefinitionProperty& property : properties)
            KVyxProperty::Create(definition, property.dataType, property.name);
        // Each definition gets one implementation named after it, such as "DaylightPortal MDL".
        // The temporary string lives until the call returns, which is long enough for the pointer
        // taken from it only if the builder does not hold on to that pointer.
        builder.AddImplementation(*definition, (std::string(name) + " MDL").c_str(), "MDL", "");
        return definition;
    }

    void BuildLibrary() {
        lightLibrary = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Lights");
        assets::AssetLibraryBuilder builder(*lightLibrary);
        photometricDefinition = AddDefinition(builder, "GenericPhotometricLight",
                                              "lightappearance",
                                              GenericPhotometricLightProperties());
        portalDefinition =
            AddDefinition(builder, "DaylightPortal", "lightappearance", DaylightPortalProperties());
        AddDefinition(builder, "SunAndSky", "environment", SunAndSkyProperties());
    }

    void BuildScene(long nodeCount) {
        scene = KVyxScene::Create(manager.get(), "Scene");
        KVyxEnvironment::Create(scene, "Environment");
        toneMapper = KVyxImageProcessSimpleToneMapper::Create(scene, "Tone mapper");

        KVyxExposureControl* exposure = KVyxExposureControl::Create(scene, "Exposure control");
        // The exposure mode is an integer literal and the other numbers are doubles, because
        // SetPath takes the value's type from the literal and it has to fit the data type beside
        // it.
        SetPath(exposure, "Dunmo|p|exposure_mode", DTInteger, 1);
        SetPath(exposure, "Dunmo|p|f_stop", DTDouble, 8.0);
        SetPath(exposure, "Dunmo|p|shutter_speed", DTDouble, 125.0);
        SetPath(exposure, "Dunmo|p|film_isoUI", DTDouble, 100.0);
        SetPath(exposure, "Dunmo|p|gammaOnOff", DTBool, true);
        SetPath(exposure, "Dunmo|p|gamma", DTDouble, 2.2);

        // A tree of nodes, breadth first: node i hangs below node (i - 1) / kFanOut.
        KVyxNode* root = scene->GetRootNode();
        std::vector<KVyxNode*> nodes;
        nodes.reserve(static_cast<std::size_t>(nodeCount));
        for (long i = 0; i < nodeCount; ++i) {
            KVyxNode* node = KVyxNode::Create(scene, Numbered("Node", i).c_str());
            // Nodes 1 to 16 hang below node 0 and node 17 is the first below node 1. The parent's
            // number is always lower than i, so it is already in the list; node 0 is handled apart
            // because it has no such parent and goes below the scene's root.
            KVyxNode* parent = i == 0 ? root : nodes[static_cast<std::size_t>((i - 1) / kFanOut)];
            parent->AddChild(node);
            nodes.push_back(node);
            // Photometric lights fall on numbers ending in 3 and portals on those ending in 07, so
            // the two cases never meet and their order does not matter. 1000 nodes give 100
            // lights, 10 portals and 890 meshes; fewer than 8 nodes give no portal.
            if (i % 10 == 3) {
                KVyxLight* light = KVyxLight::Create(scene, Numbered("Light", i).c_str());
                // The tens digit and above choose the distribution: nodes 3, 13, 23 and 33 get 0,
                // 1, 2 and 3, and node 43 starts again at 0.
                AddPhotometricParameters(light, i, static_cast<int>((i / 10) % 4));
                node->SetNodeAttribute(light);
                photometricLights.push_back(light);
            } else if (i % 100 == 7) {
                KVyxLight* portal = KVyxLight::Create(scene, Numbered("Portal", i).c_str());
                AddPortalParameters(portal);
                node->SetNodeAttribute(portal);
                portals.push_back(portal);
            } else {
                KVyxMesh* mesh = KVyxMesh::Create(scene, Numbered("Mesh", i).c_str());
                node->SetNodeAttribute(mesh);
            }
        }

        // One daylight system with the structure that is removed: system, middle, sun and sky.
        KVyxNode* compass = KVyxNode::Create(scene, "Compass001");
        // These four nodes come on top of nodeCount and are not entered in nodes, so code that
        // counts the scene's nodes has to allow for them.
        root->AddChild(compass);
        KVyxNode* middle = KVyxNode::Create(scene, "Daylight001");
        compass->AddChild(middle);
        for (const char* name : {"Sun001", "Sky001"}) {
            KVyxNode* node = KVyxNode::Create(scene, name);
            middle->AddChild(node);
            KVyxLight* light = KVyxLight::Create(scene, name);
            // Creates the block and no values in it, so these two lights show the modelling
            // application's mark but have no intensity, colour or distribution to read.
            MakePath(light, "Dunmo|TPointParameters", DTCompound);
            node->SetNodeAttribute(light);
        }
    }
};

// ---- material instances of every schema -------------------------------------------------------

/// One property of a specialised material definition.
struct SchemaProperty {
    const char* name;
    int kind;
    // One number serves the different kinds: AddSchemaProperty casts it for enumerations and
    // integers, compares it with zero for booleans, and scales it into three channels for colours.
    // References and URIs ignore it, and their rows hold 0.
    double value;
};

/// A specialised material schema and the properties its definition holds; `colorSlot` names the
/// property a texture goes on in the textured variant (null: none).
struct SchemaDefinition {
    const char* schema;
    // Has to equal the name of a property in the same row. It is matched by text while the
    // textured definition is built, and a name that matches nothing would leave that definition
    // without a texture and without any error.
    const char* colorSlot;
    std::vector<SchemaProperty> properties;
};

inline const std::vector<SchemaDefinition>& SchemaDefinitions() {
    constexpr int E = ValueKind::Enumeration;
    constexpr int B = ValueKind::Boolean;
    constexpr int C = ValueKind::Color;
    constexpr int S = ValueKind::Scalar;
    constexpr int I = ValueKind::Integer;
    constexpr int R = ValueKind::Reference;
    constexpr int U = ValueKind::Uri;
    // The order of the rows decides which schema an instance gets, since MaterialInstanceSet deals
    // them out by index. A new row shifts the schema of most instances and lengthens each round.
    static const std::vector<SchemaDefinition> rows = {
        {"Ceramic", "ceramic_color",
         {{"ceramic_type", E, 1}, {"ceramic_application", E, 1}, {"ceramic_color_by_object", B, 0},
          {"ceramic_color", C, 0.9}, {"ceramic_bump", E, 0}, {"ceramic_bump_map", R, 0},
          {"ceramic_bump_amount", S, 0.3}, {"ceramic_pattern", E, 0}, {"ceramic_pattern_map", R, 0},
          {"ceramic_pattern_amount", S, 1.0}, {"reflection_glossy_samples", I, 8}}},
        {"Concrete", "concrete_color",
         {{"concrete_finish", E, 2}, {"concrete_sealant", E, 1}, {"concrete_color_by_object", B, 0},
          {"concrete_color", C, 0.62}, {"broom_straight", U, 0}, {"broom_curved", U, 0},
          {"concrete_bump_map", R, 0}, {"concrete_bump_amount", S, 0.25},
          {"reflection_glossy_samples", I, 8}}},
        {"Generic", "generic_diffuse",
         {{"generic_diffuse", C, 0.8}, {"generic_glossiness", S, 0.4},
          {"generic_reflectivity_at_0deg", S, 0.06}, {"generic_reflectivity_at_90deg", S, 1.0},
          {"generic_bump_amount", S, 0.3}, {"generic_transparency", S, 0.0},
          {"generic_refraction_index", S, 1.0}, {"color_by_object", B, 0}}},
        {"Glazing", nullptr,
         {{"glazing_color_by_object", B, 0}, {"glazing_transmittance_color", E, 2},
          {"glazing_transmittance_map", C, 0.86}, {"glazing_reflectance", S, 0.1}}},
        {"Hardwood", "hardwood_color",
         {{"hardwood_color", C, 0.55}, {"hardwood_finish", E, 1}, {"hardwood_imperfections", E, 0},
          {"hardwood_imperfections_amount", S, 0.5}, {"hardwood_imperfections_shader", R, 0},
          {"reflection_glossy_samples", I, 8}}},
        {"MasonryCMU", "masonrycmu_color",
         {{"masonrycmu_color_by_object", B, 0}, {"masonrycmu_type", E, 1},
          {"masonrycmu_application", E, 0}, {"masonrycmu_color", C, 0.55},
          {"masonrycmu_pattern", E, 0}, {"masonrycmu_pattern_map", R, 0},
          {"masonrycmu_pattern_height", S, 0.2}, {"reflection_glossy_samples", I, 8}}},
        {"Metal", "metal_color",
         {{"metal_color_by_object", B, 0}, {"metal_type", E, 1}, {"metal_finish", E, 1},
          {"metal_color", C, 0.8}, {"metal_pattern", E, 0}, {"metal_pattern_shader", R, 0},
          {"metal_pattern_height", S, 0.0}, {"reflection_glossy_samples", I, 8}}},
        {"MetallicPaint", "metallicpaint_base_color",
         {{"metallicpaint_base_color_by_object", B, 0}, {"metallicpaint_base_color", C, 0.6},
          {"metallicpaint_finish", E, 0}, {"metallicpaint_finish_peelamount", S, 0.0},
          {"metallicpaint_reflection_glossy_samples", I, 8}, {"metallicpaint_topcoat", E, 0},
          {"metallicpaint_flecks", B, 1}, {"metallicpaint_flecks_color", C, 0.9}}},
        {"Mirror", nullptr, {{"mirror_color_by_object", B, 0}, {"mirror_tintcolor", C, 1.0}}},
        {"PlasticVinyl", "plasticvinyl_color",
         {{"plasticvinyl_color_by_object", B, 0}, {"plasticvinyl_type", E, 1},
          {"plasticvinyl_application", E, 0}, {"plasticvinyl_color", C, 0.3},
          {"plasticvinyl_bump", E, 0}, {"plasticvinyl_bump_map", R, 0},
          {"plasticvinyl_bump_amount", S, 0.3}, {"plasticvinyl_pattern", E, 0},
          {"plasticvinyl_pattern_map", R, 0}, {"plasticvinyl_pattern_amount", S, 1.0},
          {"reflection_glossy_samples", I, 8}, {"refraction_glossy_samples", I, 8}}},
        {"SolidGlass", nullptr,
         {{"solidglass_color_by_object", B, 0}, {"solidglass_transmittance", E, 2},
          {"solidglass_transmittance_custom_color", C, 1.0}, {"solidglass_reflectance", S, 0.1},
          {"solidglass_refr_ior", S, 1.52}, {"solidglass_glossiness", S, 0.0},
          {"solidglass_bump_enable", E, 0}, {"solidglass_bump_map", R, 0},
          {"solidglass_bump_amount", S, 0.3}, {"reflection_glossy_samples", I, 8},
          {"refraction_glossy_samples", I, 8}}},
        {"Stone", "stone_color",
         {{"stone_application", E, 1}, {"stone_color", C, 0.7}, {"stone_bump", E, 0},
          {"stone_bump_map", R, 0}, {"stone_bump_amount", S, 0.3}, {"stone_pattern", E, 0},
          {"stone_pattern_map", R, 0}, {"stone_pattern_amount", S, 1.0},
          {"reflection_glossy_samples", I, 8}}},
        {"WallPaint", "wallpaint_color",
         {{"wallpaint_color_by_object", B, 0}, {"wallpaint_application", E, 1},
          {"wallpaint_finish", E, 2}, {"wallpaint_color", C, 0.95},
          {"wallpaint_reflection_glossy_samples", I, 8}}},
        {"Water", nullptr,
         {{"water_type", E, 1}, {"water_tint_enable", E, 7}, {"water_tint_color", C, 0.5},
          {"reflection_glossy_samples", I, 8}, {"refraction_glossy_samples", I, 8}}},
        {"Decal", nullptr, {{"decal_bitmap", U, 0}, {"decal_opacity", S, 1.0}}},
        {"DecalAppearance", nullptr,
         {{"decApp_diffuse", C, 0.8}, {"decApp_bump_map", C, 0.0}, {"decApp_bump_amount", S, 0.3},
          {"decApp_glossiness", S, 0.5}, {"decApp_reflection_glossy_samples", I, 8},
          {"decApp_refraction_glossy_samples", I, 8}, {"decApp_transparency", S, 0.0},
          {"decApp_reflectivity_at_0deg", S, 0.06}, {"decApp_reflectivity_at_90deg", S, 1.0},
          {"decApp_refraction_index", S, 1.0}, {"decApp_refraction_translucency_weight", S, 0.0},
          {"decApp_cutout_opacity", S, 1.0}, {"decApp_self_illum_luminance", S, 0.0},
          {"decApp_self_illum_color_temperature", S, 6500.0}, {"decApp_backface_cull", B, 0},
          {"decApp_self_illum_filter_map", C, 1.0}}},
        {"Fabric", "fabric_color",
         {{"fabric_type", E, 1}, {"fabric_application", E, 0}, {"fabric_color", C, 0.4},
          {"fabric_bump", E, 0}, {"fabric_bump_map", R, 0}, {"fabric_bump_amount", S, 0.3},
          {"reflection_glossy_samples", I, 8}}},
    };
    return rows;
}

/// Adds one schema property to `target`.
inline void AddSchemaProperty(assets::AssetLibraryBuilder& builder, assets::AssetObject& target,
                              const SchemaProperty& property) {
    switch (property.kind) {
        case ValueKind::Enumeration:
            builder.AddEnumeration(target, property.name, static_cast<std::int32_t>(property.value));
            break;
        case ValueKind::Boolean:
            builder.AddBoolean(target, property.name, property.value != 0.0);
            break;
        case ValueKind::Color:
            // A single number becomes a slightly warm tint: 0.9 gives (0.9, 0.81, 0.72) with alpha
            // 1. The table's colour values do not exceed 1, so the channels stay within range.
            builder.AddColor(target, property.name, property.value, property.value * 0.9,
                             property.value * 0.8, 1.0);
            break;
        case ValueKind::Scalar:
            builder.AddScalar(target, property.name, property.value);
            break;
        case ValueKind::Integer:
            builder.AddInteger(target, property.name, static_cast<std::int32_t>(property.value));
            break;
        case ValueKind::Reference:
            // Created without a target. The connections made in MaterialInstanceSet go to colour
            // slots, so these references stay unconnected.
            builder.AddReference(target, property.name);
            break;
        case ValueKind::Uri:
            builder.AddUri(target, property.name, {"images/finish.png"});
            break;
        // A kind without a branch adds nothing and reports nothing. ValueKind::String would end
        // here, so a string row in the table needs a case of its own first.
        default:
            break;
    }
}

/// N material instances of the seventeen schemas and the library they translate with.
struct MaterialInstanceSet {
    // Members are destroyed after the destructor's body has run, so the manager is still alive
    // while the instances are released there.
    ManagerPtr manager;
    assets::AssetLibrary* library = nullptr;
    /// The instances to translate (each a reference of the set's own, given back on destruction).
    std::vector<assets::AssetInstance*> instances;

    explicit MaterialInstanceSet(long instanceCount) : manager(KVyxSdkManager::Create()) {
        library = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Materials");
        assets::AssetLibraryBuilder builder(*library);

        // A single schema that is itself of type "texture", where LegacyMaterialScene builds the
        // bitmap's schema upon a separate texture schema.
        const assets::AssetSchema* texture = builder.AddSchema("UnifiedBitmap", "texture");
        assets::AssetDefinition* bitmap = AddUnifiedBitmap(builder, texture);

        // The "Generic" definition the translations make their instances of.
        const assets::AssetSchema* generic = builder.AddSchema("Generic", "materialappearance");
        // Holds the 40 rows with the values of index 0: scalars of 0.729, booleans false, integers
        // and enumerations 0. It is separate from the "Generic plain" and "Generic textured"
        // definitions made below from the much shorter schema row.
        assets::AssetDefinition* genericDefinition = builder.AddDefinition("Generic", generic);
        for (const MaterialProperty& row : MaterialProperties())
            AddMaterialAssetProperty(builder, *genericDefinition, row, 0);

        // A plain and a textured definition of every schema.
        const assets::AssetSchema* paint =
            builder.AddSchema("MetallicPaintSchema", "materialappearance");
        // Filled side by side, one entry each for a schema row, so the same index means the same
        // schema in both lists.
        std::vector<assets::AssetDefinition*> plain;
        std::vector<assets::AssetDefinition*> textured;
        for (const SchemaDefinition& row : SchemaDefinitions()) {
            // Two rows are special. "Generic" reuses the schema added above, so it is not added a
            // second time. "MetallicPaint" is built upon the paint schema, which must exist by
            // then, and takes no asset type of its own here; the other rows state theirs directly
            // and pass null.
            const assets::AssetSchema* schema =
                std::string(row.schema) == "Generic"
                    ? generic
                    : builder.AddSchema(row.schema, std::string(row.schema) == "MetallicPaint"
                                                        ? ""
                                                        : "materialappearance",
                                        std::string(row.schema) == "MetallicPaint" ? paint
                                                                                   : nullptr);
            for (int variant = 0; variant < 2; ++variant) {
                const std::string name =
                    std::string(row.schema) + (variant == 0 ? " plain" : " textured");
                assets::AssetDefinition* definition = builder.AddDefinition(name.c_str(), schema);
                for (const SchemaProperty& property : row.properties) {
                    AddSchemaProperty(builder, *definition, property);
                    // Compares the text, as the two names are separate literals whose addresses
                    // need not be equal. Rows with a null colorSlot stop at the test before it, so
                    // their textured definition holds the same properties as the plain one.
                    if (variant == 1 && row.colorSlot != nullptr &&
                        std::string(property.name) == row.colorSlot) {
                        // The property is looked up again because AddSchemaProperty returns
                        // nothing; it has just been added to this definition under that name. Each
                        // textured definition gets its own instance of the shared bitmap.
                        if (assets::AssetProperty* slot =
                                definition->findAssetProperty(property.name))
                            builder.ConnectNewInstance(*slot, *bitmap);
                    }
                }
                (variant == 0 ? plain : textured).push_back(definition);
            }
        }

        // Spread over the schemas in turn; every fourth instance is of a textured definition.
        instances.reserve(static_cast<std::size_t>(instanceCount));
        const std::size_t schemaCount = plain.size();
        for (long i = 0; i < instanceCount; ++i) {
            const std::size_t schema = static_cast<std::size_t>(i) % schemaCount;
            // The division gives the number of the round through the schemas, and each fourth
            // round uses the textured definitions. With 17 schemas, instances 0 to 50 are plain
            // and 51 to 67 textured, so a set of 51 or fewer has no instance of a textured
            // definition.
            const assets::AssetDefinition* definition =
                (i / static_cast<long>(schemaCount)) % 4 == 3 ? textured[schema] : plain[schema];
            // Each call yields a reference that this set has to give back, so the pointer is
            // stored even though the definition is not.
            instances.push_back(builder.CreateInstance(*definition));
        }
    }

    // Releases one reference for each entry, passing over nulls. Code that keeps an instance
    // beyond the set's life needs a reference of its own, and code that releases one early has to
    // clear its entry here.
    ~MaterialInstanceSet() {
        for (assets::AssetInstance* instance : instances) {
            if (instance != nullptr)
                instance->release();
        }
    }

    // A copy would hold the same instance pointers and release them a second time. With copying
    // deleted there is no implicit move either, so a set has to be built where it is to live.
    MaterialInstanceSet(const MaterialInstanceSet&) = delete;
    MaterialInstanceSet& operator=(const MaterialInstanceSet&) = delete;
};

}  // namespace quenasset_bench
