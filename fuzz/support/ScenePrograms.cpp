// SPDX-License-Identifier: Apache-2.0
// The scene-program target: the input is read as a program of SDK and asset-library calls that
// builds a library and a scene of any shape (cycles, self-connections, references into look-alike
// documents, empty and mistyped values), which then go through every conversion. It reaches the
// module's code with far more shapes per second than a file reader's input can.

#include "support/FuzzSupport.h"

#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"

#include "tests/support/PropertyPaths.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetInstance.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "vyx/KString.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNodeAttribute.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/vyxVectorTemplate.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenasset_fuzz {

namespace assets = morvane::platform::assets;

namespace {

/// Reads the program: bytes, numbers in a range and choices from tables. Past the end every
/// read gives zero, so any input is a complete program.
class ProgramReader {
public:
    // Keeps a view, not a copy, so the input's bytes must outlive the reader.
    explicit ProgramReader(std::string_view input) : m_input(input) {}

    bool atEnd() const { return m_position >= m_input.size(); }

    // The cast turns a byte such as 0xFF into 255 where a signed char would give -1. The position
    // stops at the end of the input, so reading on is harmless and gives 0 each time.
    std::uint8_t byte() { return atEnd() ? 0 : static_cast<std::uint8_t>(m_input[m_position++]); }
    /// A number from 0 to `count` - 1 (0 for a count of 0).
    std::size_t below(std::size_t count) {
        // Returns before the remainder is taken, which would divide by zero, and uses up no input.
        if (count == 0)
            return 0;
        // Two bytes are used whatever the count is, so the value before the remainder lies between
        // 0 and 65535. With both bytes 0xFF and a count of 20 the result is 65535 % 20 = 15.
        // Entries of a list beyond the first 65536 could not be reached.
        const std::size_t value = byte() | (static_cast<std::size_t>(byte()) << 8);
        return value % count;
    }
    // The lowest bit alone decides, so the byte 3 is true and the byte 4 is false; past the end
    // the answer is false.
    bool flag() { return (byte() & 1) != 0; }
    std::int32_t integer() {
        // Built from the highest byte down in an unsigned value, where the shifts cannot overflow:
        // the bytes 0, 0, 1, 2 give 258, and four bytes 0xFF give -1 after the cast.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return static_cast<std::int32_t>(value);
    }
    double real() {
        // Mostly small values, sometimes an arbitrary bit pattern (infinities, NaNs, denormals).
        const std::uint8_t choice = byte();
        // 200 of the 256 choices end here, with a signed byte in quarters from -32 to 31.75: the
        // byte 0xFE is -2 and gives -0.5. These reads take two bytes, the arbitrary ones nine.
        if (choice < 200)
            return static_cast<double>(static_cast<std::int8_t>(byte())) / 4.0;
        // The eight bytes go in highest first, so 0x7F, 0xF0 and six zero bytes make the pattern
        // of positive infinity.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value = 0.0;
        // Copying the bytes keeps the pattern as it is; a cast from the integer would convert its
        // value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&table)[N]) {
        // The table's size comes from its type, so an entry added to a table is picked up without
        // further change, but the remainder then shifts and stored inputs pick other entries than
        // before.
        return table[below(N)];
    }
    /// A name from `table`, or now and then a short text of the input's own bytes.
    template <std::size_t N>
    std::string name(const char* const (&table)[N]) {
        // 240 of the 256 byte values take a table entry. Past the end the byte is 0 and so is the
        // index, which gives the table's first entry.
        if (byte() < 240)
            return pick(table);
        std::string text;
        // From 0 to 11 bytes, taken as they come. A zero byte may be among them, and a caller that
        // passes `c_str()` on then hands over just the part before it.
        const std::size_t length = below(12);
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>(byte());
        return text;
    }

private:
    std::string_view m_input;
    // Moves forward by one for each byte read and does not go back, so a loop whose steps each
    // read something comes to an end.
    std::size_t m_position = 0;
};

/// With QUENASSET_FUZZ_TRACE set, each step is printed: for reading what a found input does.
void Trace(const char* what, const std::string& detail = std::string()) {
    // The environment is looked up once, at the first step, and the answer is kept for the rest of
    // the process. The variable counts as set even when it is empty.
    static const bool enabled = std::getenv("QUENASSET_FUZZ_TRACE") != nullptr;
    if (enabled)
        std::fprintf(stderr, "step: %s %s\n", what, detail.c_str());
}

/// Names that the conversions look for, and a few look-alikes.
constexpr const char* kObjectNames[] = {"QUENLibrary",    "quenlibrary", "Generic",
                                        "Bitmap",         "Bumpmap",     "Colormap",
                                        "Decalbumpmap",   "Decalmap",    "UnifiedBitmap",
                                        "Checker",        "Compass",     "SunCOMPASS",
                                        "Compas",         "RootNode",    "",
                                        "Car Paint",      "Oak",         "GenericPhotometricLight",
                                        "DaylightPortal", "SunAndSky",   "x"};

// Single names without a path separator. Scene properties, library properties and the two ends of
// binding entries all draw from this one table, so the same name can turn up on both sides of a
// conversion.
constexpr const char* kPropertyNames[] = {"Diffuse",
                                          "generic_diffuse",
                                          "generic_glossiness",
                                          "generic_bump_map",
                                          "bitmap_UOffset",
                                          "bitmap_RealWorldScale",
                                          "unifiedbitmap_RealWorldScale",
                                          "unifiedbitmap_RealWorldScaleX",
                                          "texture_RealWorldScaleY",
                                          "checker_RepeatX",
                                          "texture_URepeat",
                                          "metallicpaint_color",
                                          "metallicpaint_base_color",
                                          "metallicpaint_type",
                                          "unifiedbitmap_Bitmap",
                                          "Url",
                                          "Dunmo",
                                          "TPointParameters",
                                          "FAreaParameters",
                                          "intensity",
                                          "useMultiplier",
                                          "multiplier",
                                          "BlockID_0_ParameterID_1",
                                          "Spotlight",
                                          "hotSpot",
                                          "falloff",
                                          "Web",
                                          "webFile",
                                          "xRotation",
                                          "ClassIDa",
                                          "ClassIDb",
                                          "SuperClassID",
                                          "TexSkyParams",
                                          "cutoff",
                                          "cutoff_rr",
                                          "mode",
                                          "map",
                                          "p",
                                          "exposure_mode",
                                          "exposure_value",
                                          "f_stop",
                                          "shutter_speed",
                                          "film_isoUI",
                                          "gammaOnOff",
                                          "gamma",
                                          "midtones",
                                          "ExposureValue",
                                          "Midtones",
                                          "intensityValue",
                                          "exclusionList",
                                          "webTransform",
                                          "custom_environment",
                                          "cutoff_threshold",
                                          "on",
                                          "ceramic_color",
                                          "concrete_finish",
                                          "broom_straight",
                                          "concrete_bump_map",
                                          "color_by_object",
                                          "ceramic_color_by_object",
                                          "solidglass_transmittance",
                                          "water_type",
                                          "glazing_reflectance",
                                          "metallicpaint_finish",
                                          "hardwood_imperfections_shader",
                                          "decApp_diffuse",
                                          "next"};

/// Full parameter paths the light and exposure conversion read, created level by level.
constexpr const char* kParameterPaths[] = {"Dunmo|TPointParameters",
                                           "Dunmo|TPointParameters|intensity",
                                           "Dunmo|TPointParameters|useMultiplier",
                                           "Dunmo|TPointParameters|multiplier",
                                           "Dunmo|TPointParameters|BlockID_0_ParameterID_1",
                                           "Dunmo|TPointSpotlight|hotSpot",
                                           "Dunmo|TPointSpotlight|falloff",
                                           "Dunmo|TPointWeb|xRotation",
                                           "Dunmo|TPointWeb|webFile",
                                           "Dunmo|TPointParameters|rgb",
                                           "Dunmo|TPointShadows|atmosOpacity",
                                           "Dunmo|FAreaParameters",
                                           "Dunmo|ClassIDa",
                                           "Dunmo|ClassIDb",
                                           "Dunmo|SuperClassID",
                                           "Dunmo|TexSkyParams|cutoff",
                                           "Dunmo|TexSkyParams|cutoff_rr",
                                           "Dunmo|TexSkyParams|mode",
                                           "Dunmo|TexSkyParams|map",
                                           "Dunmo|TexSkyParams|rgbFilter",
                                           "Dunmo|p|exposure_mode",
                                           "Dunmo|p|exposure_value",
                                           "Dunmo|p|f_stop",
                                           "Dunmo|p|shutter_speed",
                                           "Dunmo|p|film_isoUI",
                                           "Dunmo|p|gammaOnOff",
                                           "Dunmo|p|gamma",
                                           "Dunmo|p|midtones",
                                           "Dunmo|p|burn_highlights",
                                           "ExposureValue",
                                           "Midtones",
                                           "custom_environment",
                                           "cutoff_threshold",
                                           "use_custom_environment",
                                           "exclusionList",
                                           "webTransform",
                                           "intensityValue",
                                           "hotSpot",
                                           "lightProfileFileName"};

// Looked up by name through `FindClass` in the create step. Some of these are document classes,
// such as KVyxScene, which is why that step sorts what it made into two lists.
constexpr const char* kClassNames[] = {"KVyxObject",
                                       "KVyxNode",
                                       "KVyxLight",
                                       "KVyxNull",
                                       "KVyxCamera",
                                       "KVyxMesh",
                                       "KVyxSurfaceMaterial",
                                       "KVyxSurfaceLambert",
                                       "KVyxSurfacePhong",
                                       "KVyxTexture",
                                       "KVyxEnvironment",
                                       "KVyxProceduralGeometry",
                                       "KVyxSwatchScene",
                                       "KVyxSceneEffect",
                                       "KVyxImageProcessSimpleToneMapper",
                                       "KVyxExposureControl",
                                       "KVyxDocumentInfo",
                                       "KVyxImplementation",
                                       "RPCGeometry",
                                       "KVyxLibrary",
                                       "KVyxScene",
                                       "KVYXSceneProcessor"};

// Names and asset types are drawn separately, so a schema called "Water" may be given the type
// "texture", and the same schema name may be asked for more than once.
constexpr const char* kSchemaNames[] = {"Generic",
                                        "Ceramic",
                                        "Concrete",
                                        "Glazing",
                                        "Hardwood",
                                        "MasonryCMU",
                                        "Metal",
                                        "MetallicPaint",
                                        "MetallicPaintSchema",
                                        "Mirror",
                                        "PlasticVinyl",
                                        "SolidGlass",
                                        "Stone",
                                        "WallPaint",
                                        "Water",
                                        "Decal",
                                        "DecalAppearance",
                                        "Fabric",
                                        "UnifiedBitmap",
                                        "Other"};

// The empty type and "unknown" let a program make schemas whose type is none of the others.
constexpr const char* kAssetTypes[] = {
    "texture",     "materialappearance", "lightappearance", "proceduralgeometry", "sceneeffect",
    "swatchscene", "environment",        "RPCGeometry",     "physicalmaterial",   "",
    "unknown"};

// Holds one name in two spellings that differ by case alone. Nothing stops a program from asking
// for the same definition name twice.
constexpr const char* kDefinitionNames[] = {"Generic",
                                            "UnifiedBitmap",
                                            "GenericPhotometricLight",
                                            "genericphotometriclight",
                                            "DaylightPortal",
                                            "SunAndSky",
                                            "Red Brick",
                                            "Car Paint",
                                            "Oak",
                                            "Checker",
                                            "Link"};

// Pointers to the SDK's own type objects, so that a step passes on the very object and not a copy
// of it.
const KVyxDataType* const kDataTypes[] = {
    &DTBool,    &DTInteger,     &DTFloat,      &DTDouble,     &DTDouble2,   &DTDouble3,
    &DTDouble4, &DTDouble44,    &DTColor3,     &DTColor4,     &DTString,    &DTStringList,
    &DTBlob,    &DTDistance,    &DTXRefUri,    &DTUrl,        &DTReference, &DTCompound,
    &DTEnum,    &DTIntegerList, &DTScalarList, &DTColor4List, &DTLongLong,  &DTTime};

/// Everything the program made, to pick operands from.
struct Made {
    // Must hold a document before the first scene step, since the steps index it without an
    // emptiness test. `RunSceneProgram` puts the scene in first, and no step takes anything out.
    std::vector<KVyxDocument*> documents;
    // Pointers to objects this struct does not own. Documents are kept out of it by the create
    // step, and `RunSceneProgram` empties it before material replacement can destroy what it
    // points to.
    std::vector<KVyxObject*> objects;
    // Holds just the properties that were valid when made; the steps drop the others before they
    // get here.
    std::vector<KVyxProperty> properties;
    // Schemas, definitions, asset properties and instances come from the first library alone; what
    // the second library gets is not recorded.
    std::vector<const assets::AssetSchema*> schemas;
    std::vector<assets::AssetDefinition*> definitions;
    // Holds no null, as each step tests a new property before adding it; the connect steps
    // dereference the entries without a test of their own.
    std::vector<assets::AssetProperty*> assetProperties;
    std::vector<assets::AssetInstance*> instances;  // held by connections, not by the program
    // Points to a builder that `RunSceneProgram` owns, and stays null in a program that is not
    // extended.
    assets::AssetLibraryBuilder* secondBuilder = nullptr;  // an extended program's second library
    int extraInits = 0;  // module starts beyond the one the world made, given back at the end
    // Has to be set before `extraInits` can rise, because the releases are made on it.
    KVyxSdkManager* manager = nullptr;

    Made() = default;
    // A copy would carry the same count and give the same module starts back a second time.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    /// Gives back the module starts a program made, whichever way it ends.
    ~Made() { ReleaseExtraInits(); }
    void ReleaseExtraInits() {
        // Counts down to zero, so calling it by hand and then again from the destructor releases
        // each start once.
        for (; extraInits > 0; --extraInits)
            quenasset_converters::Module_ConvertersRelease(manager);
    }

    KVyxObject* object(ProgramReader& in) const {
        // With nothing to pick from it gives null and uses up no input; otherwise the pick takes
        // two bytes. Two picks in a row may give the same object, which is how an object comes to
        // be connected to itself.
        return objects.empty() ? nullptr : objects[in.below(objects.size())];
    }
    KVyxProperty property(ProgramReader& in) const {
        // An empty list gives a default-made property, which the connect and set steps pass on as
        // it is.
        return properties.empty() ? KVyxProperty() : properties[in.below(properties.size())];
    }
};

/// Writes a value of the program's choosing into `property`, with one of the simple codes (the
/// SDK converts among numeric codes and refuses the rest).
void SetSomeValue(ProgramReader& in, KVyxProperty& property) {
    // The remainder is 0 to 6, and 6 falls to `default`. Each case pairs a C++ type with the
    // matching type code, so the two must be changed together. The value's kind is chosen without
    // a look at the property's own type, so a text may be offered to a number.
    switch (in.below(7)) {
        case 0: {
            const bool value = in.flag();
            property.Set(&value, eVyxBool, false);
            break;
        }
        case 1: {
            // The codes the conversions compare against (distribution, exposure mode, the
            // portal's class identity), or any integer.
            static constexpr std::int32_t kCodes[] = {0, 1, 2, 3, 48, 861693276, 941707697, -1};
            // The flag byte comes first: with its low bit set, two more bytes pick a code from the
            // table; otherwise four more bytes make any 32-bit integer. The exact codes would
            // hardly ever come up from four free bytes.
            const std::int32_t value = in.flag() ? in.pick(kCodes) : in.integer();
            property.Set(&value, eVyxInt, false);
            break;
        }
        case 2: {
            const float value = static_cast<float>(in.real());
            property.Set(&value, eVyxFloat, false);
            break;
        }
        case 3: {
            const double value = in.real();
            property.Set(&value, eVyxDouble, false);
            break;
        }
        case 4: {
            const vyxVectorTemplate4<double> value(in.real(), in.real(), in.real(), in.real());
            property.Set(&value, eVyxDouble4, false);
            break;
        }
        case 5: {
            // Goes through `c_str()`, so a raw name holding a zero byte is cut short there and one
            // that begins with a zero byte becomes an empty text.
            const KString value(in.name(kObjectNames).c_str());
            property.Set(&value, eVyxString, false);
            break;
        }
        default: {
            const vyxDouble3 value(in.real(), in.real(), in.real());
            property.Set(&value, eVyxDouble3, false);
            break;
        }
    }
}

/// An asset property of the program's choosing holding a real value (not the neutral elements
/// `AddProperty` gives): a code the conversions compare against, a length with its unit, a
/// colour, a text or file name, a list.
assets::AssetProperty* AddValuedProperty(ProgramReader& in, assets::AssetLibraryBuilder& builder,
                                         assets::AssetObject& target) {
    // Every read is a statement of its own, so that a program means the same whatever order a
    // compiler evaluates arguments in.
    const std::string name = in.name(kPropertyNames);
    const std::uint32_t flags = in.flag() ? 0x400 : 0;  // now and then a distance
    Trace("asset value", name);
    // The remainder is 0 to 8, and 8 falls to `default`. The name and the flags were read before
    // this, so those bytes mean the same for each kind of property.
    switch (in.below(9)) {
        case 0: {
            const bool value = in.flag();
            return builder.AddBoolean(target, name.c_str(), value, flags);
        }
        case 1: {
            static constexpr std::int32_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 48, -1};
            const std::int32_t value = in.flag() ? in.pick(kCodes) : in.integer();
            // The same value goes in either as an integer or as an enumeration, so code that
            // expects one of the two kinds also meets the other with a plausible number in it.
            return in.flag() ? builder.AddInteger(target, name.c_str(), value, flags)
                             : builder.AddEnumeration(target, name.c_str(), value, flags);
        }
        case 2: {
            const double value = in.real();
            // The unit is 0 or a code from 0x2001 to 0x2028, since `below(40)` is at most 39. It
            // is chosen apart from the distance flag, so a distance may come without a unit and a
            // unit without the flag.
            const std::int32_t unit =
                in.flag() ? 0x2001 + static_cast<std::int32_t>(in.below(40)) : 0;
            return builder.AddScalar(target, name.c_str(), value, unit, flags);
        }
        case 3: {
            static constexpr std::size_t kSizes[] = {1, 2, 3, 4, 16, 5};
            std::vector<double> values(in.pick(kSizes));
            for (double& value : values)
                value = in.real();
            // Of the sizes in the table, five is the one marked as a list. With the distance flag
            // also set, five values are added with the flags 0x404, while sixteen values get
            // 0x400.
            const std::uint32_t list = values.size() == 5 ? 0x4 : 0;
            return builder.AddScalars(target, name.c_str(), values, 0, flags | list);
        }
        case 4: {
            // Filled one channel at a time, so the input gives red, green, blue and alpha in that
            // order, and each may be negative, infinite or not a number.
            double rgba[4];
            for (double& channel : rgba)
                channel = in.real();
            return builder.AddColor(target, name.c_str(), rgba[0], rgba[1], rgba[2], rgba[3],
                                    flags);
        }
        case 5: {
            static constexpr int kKinds[] = {2, 3, 11};
            const std::string text = in.name(kObjectNames);
            // The kind is drawn apart from the text, so a text that is no file name may be stored
            // under any of the three kinds.
            const int kind = in.pick(kKinds);
            return builder.AddString(target, name.c_str(), text.c_str(), kind, flags);
        }
        case 6: {
            static constexpr const char* kFiles[] = {"brick.png", "sky.hdr", "lamp.ies", "",
                                                     "file:///textures/oak.jpg"};
            // Hands over a list of one entry, which may be the empty text.
            return builder.AddUri(target, name.c_str(), {in.pick(kFiles)}, flags);
        }
        case 7: {
            static constexpr int kKinds[] = {6, 10};
            // From none to three values, each from 0 to 7, so the empty list is covered as well.
            std::vector<std::int32_t> values(in.below(4));
            for (std::int32_t& value : values)
                value = static_cast<std::int32_t>(in.below(8));
            const int kind = in.pick(kKinds);
            return builder.AddIntegerList(target, name.c_str(), values, kind, flags);
        }
        default: {
            // None, one or two colours. Three channels are read for each and alpha is set to 1, so
            // two colours take six reals from the input.
            std::vector<std::array<double, 4>> colors(in.below(3));
            for (std::array<double, 4>& color : colors) {
                for (std::size_t channel = 0; channel < 3; ++channel)
                    color[channel] = in.real();
                color[3] = 1.0;
            }
            return builder.AddColorList(target, name.c_str(), colors, flags);
        }
    }
}

/// An instance or a definition made so far, as the program picks it (an instance only when there
/// is one and the next flag says so); null when none has been made.
assets::AssetObject* PickAssetObject(ProgramReader& in, const Made& made) {
    // Both lists empty is the one case that gives null; past this test at least one of them can be
    // indexed.
    if (made.definitions.empty() && made.instances.empty())
        return nullptr;
    // The flag is read just when there is an instance to choose, so a program without instances
    // spends no byte on it.
    const bool instance = !made.instances.empty() && in.flag();
    // With no definitions the pick falls to the instances whatever the flag said, and the test
    // above has made sure that there is one.
    if (instance || made.definitions.empty())
        return made.instances[in.below(made.instances.size())];
    return made.definitions[in.below(made.definitions.size())];
}

/// One library operation. An extended program has three more: a property with a real value,
/// an implementation with a binding table, and a definition of the second library.
void LibraryStep(ProgramReader& in, assets::AssetLibraryBuilder& builder, Made& made,
                 bool extended) {
    // Steps 0 to 4 belong to every program, with 4 handled by `default`; 5 to 7 need the extended
    // range. The count changes the remainder, so the same two bytes can mean different steps: the
    // value 5 is step 5 in an extended program and step 0 in a plain one.
    switch (in.below(extended ? 8 : 5)) {
        case 5: {
            assets::AssetObject* target = PickAssetObject(in, made);
            // Nothing has been made yet to put a property on. The step ends having used just its
            // two choosing bytes, and the program goes on.
            if (target == nullptr)
                break;
            // A null result is left out of the list, because the connect steps dereference its
            // entries.
            if (assets::AssetProperty* property = AddValuedProperty(in, builder, *target))
                made.assetProperties.push_back(property);
            break;
        }
        case 6: {
            if (made.definitions.empty())
                break;
            assets::AssetDefinition& definition =
                *made.definitions[in.below(made.definitions.size())];
            static constexpr const char* kLanguages[] = {"", "GLSL", "OSL", "MDL"};
            Trace("implementation");
            // Name and language are read in statements of their own before the call, as in
            // `AddValuedProperty`, which fixes the order in which the input is used.
            const std::string name = in.name(kObjectNames);
            const char* language = in.pick(kLanguages);
            KVyxImplementation* implementation =
                builder.AddImplementation(definition, name.c_str(), language, "");
            // About half of the implementations stay without a binding table. When none was made,
            // the flag byte is not read either and serves the next step.
            if (implementation == nullptr || !in.flag())
                break;
            if (KVyxBindingTable* table =
                    implementation->AddNewTable(in.name(kObjectNames).c_str(), "shader")) {
                // Source and destination are drawn separately from the property names, so an entry
                // may name a property that the definition does not have, or the same name at both
                // ends.
                KVyxBindingTableEntry& entry = table->AddNewEntry();
                entry.SetSource(in.name(kPropertyNames).c_str());
                entry.SetDestination(in.name(kPropertyNames).c_str());
            }
            break;
        }
        case 7: {
            // `RunSceneProgram` sets the builder for extended programs before the first step; the
            // test keeps this case valid for a `Made` without one.
            if (made.secondBuilder == nullptr)
                break;
            const std::string name = in.name(kDefinitionNames);
            Trace("second library definition", name);
            const std::string schemaName = in.name(kSchemaNames);
            const std::string type = in.name(kAssetTypes);
            // The schema gets no parent, and the pointer is not kept, so the first library's
            // schemas cannot inherit from it.
            const assets::AssetSchema* schema =
                made.secondBuilder->AddSchema(schemaName.c_str(), type.c_str(), nullptr);
            if (assets::AssetDefinition* definition =
                    made.secondBuilder->AddDefinition(name.c_str(), schema)) {
                // The property is added but not recorded in `made`, so the later connect steps
                // work on properties of the first library alone.
                AddValuedProperty(in, *made.secondBuilder, *definition);
            }
            break;
        }
        case 0: {
            // With no schema made yet the flag is not read. Otherwise a set flag means no parent,
            // and a clear one picks any schema made so far.
            const assets::AssetSchema* parent = made.schemas.empty() || in.flag()
                                                    ? nullptr
                                                    : made.schemas[in.below(made.schemas.size())];
            const std::string name = in.name(kSchemaNames);
            const std::string type = in.name(kAssetTypes);
            Trace("schema", name + " of type " + type);
            // The builder may give null; such a result is not kept, so a null parent in this step
            // means that none was chosen.
            if (const assets::AssetSchema* schema =
                    builder.AddSchema(name.c_str(), type.c_str(), parent))
                made.schemas.push_back(schema);
            break;
        }
        case 1: {
            // Once there are schemas, 16 of the 256 byte values still leave the definition without
            // one, so the conversions meet definitions with a null schema too.
            const assets::AssetSchema* schema = made.schemas.empty() || in.byte() < 16
                                                    ? nullptr
                                                    : made.schemas[in.below(made.schemas.size())];
            const std::string name = in.name(kDefinitionNames);
            Trace("definition", name + (schema ? " with a schema" : " without schema"));
            // Recorded for the later steps, which put properties on it, connect instances of it
            // and add implementations to it.
            if (assets::AssetDefinition* definition = builder.AddDefinition(name.c_str(), schema))
                made.definitions.push_back(definition);
            break;
        }
        case 2: {
            assets::AssetObject* target = PickAssetObject(in, made);
            if (target == nullptr)
                break;
            const int kind = static_cast<int>(in.below(14));  // 0 and 13 are refused
            // Any 16-bit pattern, so flags may be set together that do not fit each other or the
            // kind.
            const std::uint32_t flags = in.byte() | (static_cast<std::uint32_t>(in.byte()) << 8);
            // From 0 to 19, chosen without regard to the kind, so a count may not suit the kind it
            // goes with.
            const int count = static_cast<int>(in.below(20));
            // Either a code from 0x2001 to 0x2028 or any 32-bit number, negative ones included.
            const std::int32_t unit =
                in.flag() ? 0x2001 + static_cast<std::int32_t>(in.below(40)) : in.integer();
            const std::string name = in.name(kPropertyNames);
            Trace("asset property", name + " kind " + std::to_string(kind) + " flags " +
                                        std::to_string(flags) + " count " + std::to_string(count));
            // The builder answers a kind it refuses with null, and the list then stays as it was.
            if (assets::AssetProperty* property =
                    builder.AddProperty(*target, name.c_str(), kind, flags, count, unit))
                made.assetProperties.push_back(property);
            break;
        }
        case 3: {
            // Needs something to connect to and something to make an instance of; without either
            // the step does nothing.
            if (made.assetProperties.empty() || made.definitions.empty())
                break;
            assets::AssetProperty* property =
                made.assetProperties[in.below(made.assetProperties.size())];
            Trace("connect new instance");
            // The property and the definition are picked independently, so an instance may hang on
            // a property of the very definition it was made from. Each instance recorded here can
            // become the target of later library steps.
            if (assets::AssetInstance* instance = builder.ConnectNewInstance(
                    *property, *made.definitions[in.below(made.definitions.size())]))
                made.instances.push_back(instance);
            break;
        }
        default: {
            // An instance connected a second time, possibly into a cycle or onto itself.
            if (made.assetProperties.empty() || made.instances.empty())
                break;
            Trace("connect instance again");
            // The instance keeps its earlier connections as far as this step is concerned, so one
            // instance may end up below several properties. The conversions must therefore cope
            // with graphs that are not trees.
            builder.Connect(*made.assetProperties[in.below(made.assetProperties.size())],
                            *made.instances[in.below(made.instances.size())]);
            break;
        }
    }
}

/// One scene operation. An extended program has three more: a stop and start of the module
/// (its class registered anew), a start or a stop more, and the set-up of an implementation.
void SceneStep(ProgramReader& in, KVyxSdkManager& manager, Made& made, bool extended) {
    // Steps 0 to 9 belong to every program, with 9 handled by `default`; 10 to 12 need the
    // extended range. A new step for all programs needs its own case and a larger count in both
    // ranges, or `default` takes it.
    switch (in.below(extended ? 13 : 10)) {
        case 10: {
            Trace("module restart");
            // One release and one start, so `extraInits` stays as it is. The order matters: the
            // other way round the module would not be stopped at all while other starts are held.
            quenasset_converters::Module_ConvertersRelease(&manager);
            quenasset_converters::Module_ConvertersInit(&manager);
            break;
        }
        case 11: {
            // At most four starts are held beyond the world's own. A set flag with four already
            // held falls through to the release, so the count goes from 4 to 3; a clear flag with
            // none held does nothing.
            if (in.flag() && made.extraInits < 4) {
                Trace("module init");
                quenasset_converters::Module_ConvertersInit(&manager);
                ++made.extraInits;
            } else if (made.extraInits > 0) {
                Trace("module release");
                // Reached just when this program made an extra start, so the start made by the
                // world is left for the world's destructor to give back.
                quenasset_converters::Module_ConvertersRelease(&manager);
                --made.extraInits;
            }
            break;
        }
        case 12: {
            auto* implementation = dynamic_cast<KVyxImplementation*>(made.object(in));
            // The cast gives null both for an empty list and for an object of another class, so a
            // single test covers the two.
            if (implementation == nullptr)
                break;
            static constexpr const char* kLanguages[] = {"", "GLSL", "OSL", "MDL"};
            // Overwrites the language whatever it was before, so an implementation that a library
            // step made as "GLSL" may not stay one.
            implementation->SetLanguage(in.pick(kLanguages));
            implementation->SetRootBindingName(in.name(kObjectNames).c_str());
            if (KVyxBindingTable* table =
                    implementation->AddNewTable(in.name(kObjectNames).c_str(), "shader")) {
                KVyxBindingTableEntry& entry = table->AddNewEntry();
                entry.SetSource(in.name(kPropertyNames).c_str());
                entry.SetDestination(in.name(kPropertyNames).c_str());
            }
            break;
        }
        case 0: {
            // Any document made so far may be the container, so objects also land in libraries and
            // in scenes other than the one being converted.
            KVyxDocument* container = made.documents[in.below(made.documents.size())];
            const kVyxClassId classId = manager.FindClass(in.pick(kClassNames));
            KVyxObject* object = manager.CreateClass(
                container, classId, in.name(kObjectNames).c_str(), nullptr, nullptr);
            if (object == nullptr)
                break;
            // A new document goes into its own list and not among the objects. Steps that want a
            // document ask for it by name, and later objects may then be created inside it.
            if (auto* document = dynamic_cast<KVyxDocument*>(object))
                made.documents.push_back(document);
            else
                made.objects.push_back(object);
            break;
        }
        case 1: {
            // Mostly object to object; sometimes an object joins a document, or a document is
            // made the source of an object.
            const std::uint8_t shape = in.byte();
            // Below 32 the destination is a document; from 32 to 47 the source is. The remaining
            // 208 of 256 values connect object to object. The two ranges do not overlap, so a
            // document is not connected to a document here.
            KVyxObject* destination =
                shape < 32 ? made.documents[in.below(made.documents.size())] : made.object(in);
            KVyxObject* source = shape >= 32 && shape < 48
                                     ? made.documents[in.below(made.documents.size())]
                                     : made.object(in);
            // The destination is called on and so must not be null; the source may be null and is
            // passed on as it is.
            if (destination != nullptr) {
                Trace("connect", std::string(source ? source->GetName() : "(null)") + " -> " +
                                     destination->GetName());
                destination->ConnectSrcObject(source);
            }
            break;
        }
        case 2: {
            KVyxObject* object = made.object(in);
            if (object == nullptr)
                break;
            const std::string name = in.name(kPropertyNames);
            const KVyxDataType& type = *in.pick(kDataTypes);
            // With properties at hand, 96 of 256 byte values make the new one a child of an
            // existing property. That parent may belong to another object than the one picked
            // above, which then serves the trace line alone.
            KVyxProperty property =
                !made.properties.empty() && in.byte() < 96
                    ? KVyxProperty::Create(made.property(in), type, name.c_str())
                    : KVyxProperty::Create(object, type, name.c_str());
            Trace("property", name + " of " + type.GetName() + " on " + object->GetName());
            // Creation may be refused. The step then ends before a value is read, and the property
            // is not recorded.
            if (!property.IsValid())
                break;
            SetSomeValue(in, property);
            made.properties.push_back(property);
            break;
        }
        case 3: {
            KVyxProperty property = made.property(in);
            // The flag chooses what feeds the property: an object, possibly null, or another
            // property, possibly this same one.
            if (in.flag()) {
                property.ConnectSrcObject(made.object(in));
            } else {
                property.ConnectSrcProperty(made.property(in));
            }
            break;
        }
        case 4: {
            KVyxProperty property = made.property(in);
            // Writes over an earlier value, so a property may end with a value of another kind
            // than it was first offered.
            SetSomeValue(in, property);
            break;
        }
        case 5: {
            if (KVyxObject* object = made.object(in)) {
                // May be null or the object itself; both go to `SetReferenceTo` unchanged, so
                // chains of references can close into a loop.
                KVyxObject* target = made.object(in);
                Trace("reference", std::string(object->GetName()) + " -> " +
                                       (target ? target->GetName() : "(null)"));
                object->SetReferenceTo(target);
            }
            break;
        }
        case 6: {
            auto* node = dynamic_cast<KVyxNode*>(made.object(in));
            if (node == nullptr)
                break;
            // Picked before the kind of link is chosen. If it is not of the class that link needs,
            // the cast gives null and the call is made with null, so that case is tried as well.
            KVyxObject* other = made.object(in);
            switch (in.below(3)) {
                case 0:
                    node->AddChild(dynamic_cast<KVyxNode*>(other));
                    break;
                case 1:
                    node->AddMaterial(dynamic_cast<KVyxSurfaceMaterial*>(other));
                    break;
                default:
                    node->SetNodeAttribute(dynamic_cast<KVyxNodeAttribute*>(other));
                    break;
            }
            break;
        }
        case 7: {
            // Works on any object that can hold layers; for others the step has no effect.
            if (auto* container = dynamic_cast<KVyxLayerContainer*>(made.object(in)))
                container->CreateLayer();
            break;
        }
        case 8: {
            KVyxObject* object = made.object(in);
            if (object == nullptr)
                break;
            const std::string path = in.pick(kParameterPaths);
            // The type is drawn without regard to the path, so "Dunmo|p|f_stop" may be made as a
            // text or a reference, and the conversions have to read it as they find it.
            const KVyxDataType& type = *in.pick(kDataTypes);
            Trace("parameter", path + " of " + type.GetName() + " on " + object->GetName());
            // An invalid result ends the step, as in the property step. A valid one is given a
            // value and joins the list, so later steps can connect it, write to it again or hang
            // children on it.
            KVyxProperty property = quenasset_test_support::MakePath(object, path, type);
            if (!property.IsValid())
                break;
            SetSomeValue(in, property);
            made.properties.push_back(property);
            break;
        }
        default: {
            if (auto* info = dynamic_cast<KVyxDocumentInfo*>(made.object(in))) {
                // The text from `name` is a temporary that lives until the whole statement ends,
                // so the pointer has to be used within this one call and not stored first.
                info->SetUrl(in.flag() ? "file:///lib/assetlibrary_base.quenlib"
                                       : in.name(kObjectNames).c_str());
            }
            break;
        }
    }
}

/// The scene saved after each conversion, with the libraries as they were then: once the
/// world is gone, each must load again (the libraries first, the scene referring to them).
struct SavedWorld {
    // Plain texts with no pointer into the world they came from, which lets them outlast it.
    struct Entry {
        std::string when;
        std::string scene;
        std::vector<std::string> libraries;
    };
    std::vector<Entry> entries;

    // An entry is kept whole or not at all: it joins the list after the scene and every library
    // have been saved, so a reload does not miss a library that the scene refers to.
    void Save(const KVyxSdkManager& manager,
              const std::vector<const assets::AssetLibrary*>& libraries, const char* when) {
        Entry entry{when, std::string(), {}};
        // A scene of any shape need not be one a file can hold; one that saves must load.
        if (!quenasset::io::SaveSceneToText(&manager, entry.scene).ok)
            return;
        for (const assets::AssetLibrary* library : libraries) {
            std::string text;
            if (!quenasset::io::SaveLibraryToText(library, text).ok)
                return;  // the scene may refer to what no library file holds
            // Keeps the order of `libraries`, which is the order they are loaded in again.
            entry.libraries.push_back(std::move(text));
        }
        entries.push_back(std::move(entry));
    }

    void RequireLoadsAgain() const {
        for (const Entry& entry : entries) {
            // A fresh world for each entry, so documents from one reload cannot help or disturb
            // the next. Its destructor also requires the ledger to be balanced after the reload.
            World world;
            for (const std::string& library : entry.libraries) {
                const quenasset::io::LibraryLoadResult loaded = quenasset::io::LoadLibraryFromText(
                    &world.manager(), library, "<saved library>");
                Require(loaded.ok, "a library saved " + entry.when + " loads again: " +
                                       loaded.message);
            }
            const quenasset::io::SceneLoadResult loaded =
                quenasset::io::LoadSceneFromText(&world.manager(), entry.scene, "<saved scene>");
            Require(loaded.ok, "a scene saved " + entry.when + " loads again: " + loaded.message);
        }
    }
};

}  // namespace

bool RunSceneProgram(std::string_view input) {
    ProgramReader in(input);
    SavedWorld saved;
    // Held in an optional so that it can be destroyed in the middle of this function, before the
    // saved texts are loaded again.
    std::optional<World> world(std::in_place);
    KVyxSdkManager& manager = world->manager();

    // The flag reads the input's first byte, and its lowest bit chooses the folder. The other bits
    // of that same byte are used as flags further down, so the steps begin with the second byte.
    assets::AssetLibrary* library = assets::AssetLibraryBuilder::CreateLibrary(
        &manager, "Assets", in.flag() ? "/nonexistent/library" : "");
    // A handler installed by a test may return where the default aborts, so the null test after it
    // is still needed. The same pair follows each `Require` on a pointer here.
    Require(library != nullptr, "a library can be made");
    if (library == nullptr)
        return false;
    assets::AssetLibraryBuilder builder(*library);
    // Flags from the first byte, so that a program decides them without a step of its own. Bit
    // 0x10 makes an extended program: more kinds of steps, a second library, a cloned processor.
    const auto first = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    // The first byte 0x33, for example, sets 0x01, 0x02, 0x10 and 0x20: a folder for the library,
    // the first flag of `Process`, an extended program, and the second library for the processor.
    // An empty input clears all flags.
    const bool extended = (first & 0x10) != 0;
    // Declared after the world, so on an early return it is destroyed first and its extra module
    // starts are given back while the manager still exists.
    Made made;
    made.manager = &manager;
    assets::AssetLibrary* secondLibrary = nullptr;
    std::unique_ptr<assets::AssetLibraryBuilder> secondBuilder;
    if (extended) {
        secondLibrary = assets::AssetLibraryBuilder::CreateLibrary(&manager, "Second assets", "");
        Require(secondLibrary != nullptr, "a second library can be made");
        if (secondLibrary == nullptr)
            return false;
        secondBuilder = std::make_unique<assets::AssetLibraryBuilder>(*secondLibrary);
        // `made` borrows the builder; the unique pointer keeps it alive until the function ends,
        // well past the last library step.
        made.secondBuilder = secondBuilder.get();
    }
    KVyxScene* scene = KVyxScene::Create(&manager, "scene");
    // The scene and its root node go in before any step runs, because the scene steps index the
    // documents without asking whether there are any.
    made.documents.push_back(scene);
    made.objects.push_back(scene->GetRootNode());

    // The library first, then the scene; each step is chosen by the program.
    const std::size_t librarySteps = in.below(64);
    // At most 63 library steps, fewer when the input ends first. All bytes that are left belong to
    // the scene steps.
    for (std::size_t step = 0; step < librarySteps && !in.atEnd(); ++step)
        LibraryStep(in, builder, made, extended);
    // Comes to an end because each step reads at least the bytes that choose it, so the position
    // moves on every time round.
    while (!in.atEnd())
        SceneStep(in, manager, made, extended);

    // Made after the last step, since a step may stop and start the module and so register the
    // processor's class anew.
    quenasset_converters::KVyxSceneProcessor* processor =
        quenasset_converters::KVyxSceneProcessor::Create(&manager, "fuzz processor");
    Require(processor != nullptr, "the scene processor class is registered");
    if (processor == nullptr)
        return false;
    // An extended program may give the processor the second library, and work through a clone.
    const assets::AssetLibrary* processorLibrary =
        secondLibrary != nullptr && (first & 0x20) != 0 ? secondLibrary : library;
    processor->SetAssetLibrary(processorLibrary);
    if (extended && (first & 0x40) != 0) {
        Trace("cloned processor");
        // The clone is made inside the scene being converted, and from here on `processor` means
        // the clone; the one it came from stays in the manager unused.
        processor = processor->TypedClone(scene, KVyxObject::eDeepClone);
        Require(processor != nullptr, "a scene processor clones into a scene processor");
        if (processor == nullptr)
            return false;
        // A clone needs to be given its library again before it can work as the first processor
        // would.
        processor->SetAssetLibrary(processorLibrary);
    }
    // Chosen before anything is replaced: replacement destroys legacy objects, never an image
    // process.
    KVyxImageProcess* imageProcess = nullptr;
    for (KVyxObject* object : made.objects) {
        // Takes the first image process in the order the program made them, and only when bit 0x08
        // is set; otherwise the pointer stays null and `Convert` is run without one.
        if (object->Is(KVyxImageProcess::ClassId) && (first & 8) != 0) {
            imageProcess = static_cast<KVyxImageProcess*>(object);
            break;
        }
    }
    // Replacement may destroy objects these lists point to, so both are emptied before `Process`
    // and nothing after it can reach a stale pointer.
    made.objects.clear();
    made.properties.clear();
    processor->Process(scene, (first & 2) != 0, (first & 4) != 0);
    // An extended program's scene is saved after each conversion (saving and loading again
    // cost three times the rest of a program, so the others are not).
    std::vector<const assets::AssetLibrary*> libraries{library};
    // The scene may refer to objects of both libraries, so both are saved with it, the first
    // library in front.
    if (secondLibrary != nullptr)
        libraries.push_back(secondLibrary);
    if (extended)
        saved.Save(manager, libraries, "after material replacement");

    const quenasset_converters::KVyxDunmoConverter converter(manager);
    converter.Convert(scene, imageProcess);
    if (extended)
        saved.Save(manager, libraries, "after the light and exposure conversion");
    // Checked before the translations below take references of their own, so a failure here points
    // to the two conversions.
    RequireLedgerBalanced("after material replacement and the light and exposure conversion");

    // Bound to the first library, even when the processor worked with the second, and the loop
    // goes through the first library's definitions.
    quenasset_converters::GenericMaterialTranslator translator(manager, *library);
    const int count = library->definitionCount();
    for (int index = 0; index < count; ++index) {
        assets::IAssetInstance* instance = library->createInstance(library->definitionAt(index));
        if (instance == nullptr)
            continue;
        // A new materializer for each instance, so no state is carried from one definition to the
        // next.
        quenasset_converters::AssetMaterializer materializer;
        materializer.CreateSceneObject(instance, &manager);
        // Null means that there was no translation, which is no failure for a program of any
        // shape.
        if (assets::IAssetInstance* generic = translator.TranslateMaterial(*instance))
            generic->release();
        // Given back last, since both the materializer and the translator read the instance.
        instance->release();
    }
    // Has to come before the world goes, because the releases need its manager. The destructor of
    // `made` then finds the count at zero and does nothing.
    made.ReleaseExtraInits();
    // Runs the world's two ledger checks. It must also come before the reload, as each world's
    // destructor clears the shared translation hook, and one ending later would take the hook from
    // a world still in use.
    world.reset();
    saved.RequireLoadsAgain();
    // Reached once the conversions have run, whether or not any scene could be saved; the early
    // returns above give false.
    return true;
}

}  // namespace quenasset_fuzz
