// SPDX-License-Identifier: Apache-2.0
// States built in code, including those no append-only sequence of calls makes, are written and
// read back unchanged; what a scene file cannot name is refused with a clear message.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "IoTestSupport.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/ReferenceLedger.h"
#include "io/detail/SceneWriter.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;
using morvane::platform::assets::AssetDefinition;
using morvane::platform::assets::AssetInstance;
using morvane::platform::assets::AssetLibrary;
using morvane::platform::assets::AssetLibraryBuilder;
using quenasset::io::CompareScenes;

// The value is handed over by address together with the type code, so T has to be the C++ type
// that this code stands for; an int passed for a double type would be read wrongly. A failed
// ASSERT leaves this helper but not its caller, so the builders run on, and the round-trip test
// asks HasFatalFailure afterwards.
template <typename T>
void Put(KVyxObject* object, const KVyxDataType& type, const char* name, const T& value) {
    KVyxProperty p = KVyxProperty::Create(object, type, name);
    ASSERT_TRUE(p.IsValid()) << name;
    ASSERT_TRUE(p.Set(&value, type.GetType())) << name;
}

/// The asset library the library cases share: built the same way in both managers.
AssetLibrary* BuildLibrary(KVyxSdkManager* manager) {
    AssetLibrary* library = AssetLibraryBuilder::CreateLibrary(manager, "Shared", "");
    AssetLibraryBuilder builder(*library);
    const auto* schema = builder.AddSchema("Generic", "materialappearance");
    AssetDefinition* first = builder.AddDefinition("Brick", schema);
    builder.AddColor(*first, "generic_diffuse", 0.5, 0.2, 0.1);
    // Both definitions are called "Brick" and share one schema, so the name alone cannot tell them
    // apart. LibraryObjects takes them by position, the colour one at 0 and the glossiness one at
    // 1, and therefore depends on the order of these calls.
    AssetDefinition* second = builder.AddDefinition("Brick", schema);
    builder.AddScalar(*second, "generic_glossiness", 0.25);
    // The implementation belongs to the second definition; LibraryObjects clones it as
    // GetImplementation(0) of that definition.
    KVyxImplementation* implementation =
        builder.AddImplementation(*second, "shader", "GLSL", "OpenGL");
    implementation->AddNewTable("root", "shader");
    implementation->AddNewTable("textures", "shader");
    return library;
}

// One state to round-trip. The build function gets nothing but the manager, so a case that needs
// the shared library sets withLibrary and looks the library up in the manager itself.
struct Case {
    const char* name;
    bool withLibrary;
    std::function<void(KVyxSdkManager*)> build;
};

/// Test output names a case by its name (not by the raw bytes of the struct).
void PrintTo(const Case& state, std::ostream* out) { *out << state.name; }

// Puts properties of many types on a single object, with values chosen at the edges where text
// loses information: range limits, NaN, negative zero, denormals, zero bytes and bytes that are
// not UTF-8. It then adds nested properties, labels, flags and arrays.
void AllValues(KVyxSdkManager* manager) {
    KVyxScene* scene = KVyxScene::Create(manager, "Values");
    KVyxObject* o = KVyxObject::Create(scene, "every type");
    Put(o, DTBool, "bool", true);
    Put(o, DTInteger, "int min", std::numeric_limits<int>::min());
    Put(o, DTInteger, "int max", std::numeric_limits<int>::max());
    Put(o, DTLongLong, "long long min", std::numeric_limits<long long>::min());
    Put(o, DTTime, "time", 123456789012345LL);
    Put(o, DTEnum, "enum", -3);
    Put(o, DTFloat, "float tenth", 0.1f);
    Put(o, DTFloat, "float big", 3.4e38f);
    Put(o, DTFloat, "float tiny", std::numeric_limits<float>::denorm_min());
    // NaN is unequal to itself under ==, so the round trip passes only if the comparison treats
    // two NaN values as the same.
    Put(o, DTFloat, "float nan", std::numeric_limits<float>::quiet_NaN());
    Put(o, DTDouble, "double third", 1.0 / 3.0);
    // -0.0 == 0.0 holds, so a plain == would not notice a lost sign.
    Put(o, DTDouble, "double negative zero", -0.0);
    Put(o, DTDouble, "double infinity", -std::numeric_limits<double>::infinity());
    Put(o, DTDouble, "double smallest", std::numeric_limits<double>::denorm_min());
    Put(o, DTDouble2, "double2", vyxDouble2(1.5, -2.5));
    Put(o, DTColor3, "colour3", vyxDouble3(0.1, 0.2, 0.3));
    Put(o, DTVector3D, "vector3", vyxDouble3(1, 2, 3));
    Put(o, DTColor4, "colour4", vyxDouble4(0.1, 0.2, 0.3, 0.4));
    Put(o, DTVector4D, "vector4", vyxDouble4(1, 2, 3, std::numeric_limits<double>::infinity()));
    vyxDouble44 matrix;
    // The sixteen cells all differ, from 0.5 at [0][0] to 15.5 at [3][3]; [1][2] is 6.5 and [2][1]
    // is 9.5, so swapped rows and columns would show.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r * 4 + c + 0.5;
    }
    Put(o, DTDouble44, "matrix", matrix);
    // The explicit length of 4 keeps the bytes after the embedded zero; built from the bare
    // literal, the string would end after "a". The last byte, 0xff, never occurs in valid UTF-8.
    Put(o, DTString, "string with zero", KString(std::string("a\0b\xff", 4)));
    Put(o, DTString, "unicode", KString("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"));
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    Put(o, DTBlob, "blob", vyxBlob(bytes, 256));
    Put(o, DTBlob, "empty blob", vyxBlob());
    Put(o, DTDistance, "distance", vyxDistance(2.5, "cm"));
    Put(o, DTDistance, "distance without unit", vyxDistance(-1, ""));
    vyxURI uri;
    uri.AddURI("first.png");
    // The empty entry sits between two filled ones, so dropping it would move the third URI to the
    // second place.
    uri.AddURI("");
    uri.AddURI("third with spaces.png");
    Put(o, DTXRefUri, "uri", uri);
    // A list without entries, to be kept apart from a list that holds one empty entry.
    Put(o, DTUrl, "no uri", vyxURI());
    vyxStringList strings;
    strings.Add("one");
    strings.Add("");
    Put(o, DTStringList, "strings", strings);
    vyxColor4List colours;
    colours.Add(vyxVectorTemplate4<double>(1, 0, 0, 1));
    Put(o, DTColor4List, "colours", colours);
    vyxScalarList scalars;
    scalars.Add(std::nan(""));
    scalars.Add(-0.0);
    Put(o, DTScalarList, "scalars", scalars);
    vyxIntegerList integers;
    integers.Add(-7);
    integers.Add(std::numeric_limits<int>::max());
    Put(o, DTIntegerList, "integers", integers);
    // Compound and reference properties are created directly and not through Put, because they get
    // no value here.
    KVyxProperty::Create(o, DTCompound, "group");
    KVyxProperty::Create(o, DTReference, "links");

    // Data types of their own: plain integer codes and a name the SDK does not know.
    Put(o, KVyxDataType(eVyxChar, "Char"), "char", static_cast<signed char>(-128));
    Put(o, KVyxDataType(eVyxUChar, "UChar"), "uchar", static_cast<unsigned char>(255));
    Put(o, KVyxDataType(eVyxShort, "Short"), "short", static_cast<short>(-32768));
    Put(o, KVyxDataType(eVyxUShort, "UShort"), "ushort", static_cast<unsigned short>(65535));
    Put(o, KVyxDataType(eVyxUInt, "UInt"), "uint", 4294967295U);
    // This is 2^64 - 1, which fits neither a signed 64-bit integer nor a double exactly; a double
    // would round it to 2^64.
    Put(o, KVyxDataType(eVyxULongLong, "ULongLong"), "ulonglong",
        std::numeric_limits<unsigned long long>::max());
    Put(o, KVyxDataType(eVyxDouble, "MassKilograms"), "mass", 3.5);
    // The type is named "Double" but its code is eVyxDouble3, so a reader going by the name alone
    // could pick a type with one number instead of three.
    Put(o, KVyxDataType(eVyxDouble3, "Double"), "clashing name", vyxDouble3(1, 2, 3));
    KVyxProperty::Create(o, KVyxDataType(eVyxHalfFloat, "Half"), "half");

    // Names, hierarchy, labels, flags.
    KVyxProperty group = o->FindProperty("group");
    // The bar is part of this one name. If names were simply joined with bars, "group|a|b" could
    // also mean a property b below a.
    KVyxProperty child = KVyxProperty::Create(group, DTDouble, "a|b", "A label \xe2\x82\xac");
    KVyxProperty grandChild = KVyxProperty::Create(child, DTBool, "\xff\xfe not text");
    grandChild.SetLabel("bad \xff label");
    // The last bit is given as a plain number beside two named flags, so the flags have to come
    // back as a whole and not just those known by name.
    child.ModifyFlag(KVyxPropertyFlags::eAnimatable | KVyxPropertyFlags::eHidden | 0x10000, true);
    child.SetCorvelPropFlags(0x405);

    // Arrays: fixed, variable, variable and empty, on a value-less type.
    KVyxProperty fixed = KVyxProperty::Create(o, DTColor3, "fixed array");
    // Of the two items only item 1 gets a value, so the untouched item 0 must still hold its place
    // when the array is read back.
    fixed.SetArraySize(2, false);
    const vyxDouble3 red(1, 0, 0);
    fixed.GetArrayItem(1).Set(&red, eVyxDouble3);
    KVyxProperty variable = KVyxProperty::Create(o, DTString, "variable array");
    variable.SetArraySize(1, true);
    const KString text("item");
    variable.GetArrayItem(0).Set(&text, eVyxString);
    // With no items, nothing but the stored array state tells this property from an ordinary
    // integer.
    KVyxProperty::Create(o, DTInteger, "empty variable array").SetArraySize(0, true);
    KVyxProperty::Create(o, DTCompound, "compound array").SetArraySize(2, false);

    // The rename comes last and leaves an object name that is not valid UTF-8, like the property
    // name and the label above.
    o->SetName("every type \xff");
}

// Builds connection lists whose orders contradict each other. d1 lists s1 before s2 and d2 lists
// s2 before s1, while s1 lists d2 before d1 and s2 lists d1 before d2. If each connection were
// appended to both of its ends, s1-d1 would have to precede s2-d1, that s2-d2, that s1-d2, and
// that s1-d1 again: a circle. A reader must therefore set the orders explicitly after connecting.
void CrossedOrders(KVyxSdkManager* manager) {
    KVyxDocument* document = KVyxDocument::Create(manager, "Orders");
    KVyxObject* d1 = KVyxObject::Create(document, "d1");
    KVyxObject* d2 = KVyxObject::Create(document, "d2");
    KVyxObject* s1 = KVyxObject::Create(document, "s1");
    KVyxObject* s2 = KVyxObject::Create(document, "s2");
    d1->ConnectSrcObject(s1);
    d1->ConnectSrcObject(s2);
    d2->ConnectSrcObject(s1);
    d2->ConnectSrcObject(s2);
    d2->RootProperty.SetSrcObjectOrder({s2, s1});
    s1->RootProperty.SetDstObjectOrder({d2, d1});
    // Property level, both kinds of peer, and an object feeding one of its own properties.
    KVyxProperty p1 = KVyxProperty::Create(d1, DTDouble, "p1");
    KVyxProperty p2 = KVyxProperty::Create(d2, DTDouble, "p2");
    KVyxProperty q = KVyxProperty::Create(s1, DTDouble, "q");
    p1.ConnectSrcProperty(q);
    p2.ConnectSrcProperty(q);
    // The two connections were made for p1 first, so q's destination list is now the reverse of
    // the order of the calls.
    q.SetDstPropertyOrder({p2, p1});
    // d1 owns p1 and is also its source, so the connection leads from an object back to itself.
    p1.ConnectSrcObject(d1);
    p1.ConnectSrcObject(s2);
    p2.ConnectSrcObject(s2);
    s2->RootProperty.SetDstPropertyOrder({p2, p1});
    d2->ConnectSrcProperty(q);
    q.ConnectDstObject(d1);
    // The document lists its members in an order other than their creation.
    document->RootProperty.SetSrcObjectOrder({s2, d1, s1, d2});
}

// Clearing and setting a reference again moves the referrer to the end of the target's list. The
// calls give c, a, b, then c, a, b again after b is reset, and finally c, b, a once a has pointed
// at the scene and come back. That order matches neither the creation order a, b, c nor the order
// of the first calls.
void References(KVyxSdkManager* manager) {
    KVyxDocument* library = KVyxLibrary::Create(manager, "QUENLibrary");
    KVyxScene* scene = KVyxScene::Create(manager, "Scene");
    KVyxObject* target = KVyxObject::Create(library, "target");
    KVyxObject* a = KVyxObject::Create(scene, "a");
    KVyxObject* b = KVyxObject::Create(scene, "b");
    KVyxObject* c = KVyxObject::Create(scene, "c");
    c->SetReferenceTo(target);
    a->SetReferenceTo(target);
    b->SetReferenceTo(target);
    b->SetReferenceTo(nullptr);
    b->SetReferenceTo(target);
    a->SetReferenceTo(scene);  // a reference to a document
    a->SetReferenceTo(target);
    KVyxDocumentInfo* info = KVyxDocumentInfo::Create(library, "info");
    info->SetUrl("file:///libraries/assetlibrary_base.quenlib");
    library->SetDocumentInfo(info);
}

void ScenesAndLayers(KVyxSdkManager* manager) {
    KVyxScene* scene = KVyxScene::Create(manager, "Scene");
    KVyxNode* root = scene->GetRootNode();
    KVyxNode* box = KVyxNode::Create(scene, "Box");
    KVyxNode* lid = KVyxNode::Create(scene, "Lid");
    root->AddChild(box);
    box->AddChild(lid);
    KVyxMesh* mesh = KVyxMesh::Create(scene, "BoxMesh");
    box->SetNodeAttribute(mesh);
    KVyxSurfacePhong* brick = KVyxSurfacePhong::Create(scene, "Brick");
    KVyxSurfaceLambert* plaster = KVyxSurfaceLambert::Create(scene, "Plaster");
    box->AddMaterial(brick);
    box->AddMaterial(plaster);
    KVyxLayerElementMaterial* element = KVyxLayerElementMaterial::Create(mesh, "Materials");
    element->SetMappingMode(KVyxLayerElement::eByPolygon);
    element->SetReferenceMode(KVyxLayerElement::eIndexToDirect);
    // With index-to-direct mapping these numbers select items of the direct array below: 0 is
    // plaster and 1 is the null item. Brick at 2 is used by no index, and the direct array has
    // another order than the materials on the node, so neither list can be derived from the other.
    for (int index : {0, 1, 1, 0})
        element->GetIndexArray().Add(index);
    element->GetDirectArray().Add(plaster);
    element->GetDirectArray().Add(nullptr);
    element->GetDirectArray().Add(brick);
    // This element has an empty name and is put in no layer, so it can be found only through the
    // mesh itself. Its mapping mode is a cast number, which has to survive without relying on an
    // enumerator's name.
    KVyxLayerElementMaterial* spare = KVyxLayerElementMaterial::Create(mesh, "");
    spare->SetMappingMode(static_cast<KVyxLayerElement::EMappingMode>(42));
    // Three layers result: the first and the third share the same element and the middle one stays
    // empty. Sharing must not turn into two copies, and the empty layer must keep the third in its
    // place.
    mesh->GetLayer(mesh->CreateLayer())->SetMaterials(element);
    mesh->CreateLayer();
    mesh->GetLayer(mesh->CreateLayer())->SetMaterials(element);
    // A second scene whose root node was destroyed, and a third whose root node is elsewhere.
    KVyxScene* empty = KVyxScene::Create(manager, "No root");
    empty->GetRootNode()->Destroy();
    KVyxScene* moved = KVyxScene::Create(manager, "Moved root");
    KVyxNode* movedRoot = moved->GetRootNode();
    moved->RemoveMember(movedRoot);
    lid->AddChild(movedRoot);
}

// A newly made object brings the properties of its class with it, so a reader has to undo or
// change these to reach the states built here: removed, made again with another type or order, or
// altered in place.
void ClassPropertiesChanged(KVyxSdkManager* manager) {
    KVyxScene* scene = KVyxScene::Create(manager, "Scene");
    KVyxSurfacePhong* phong = KVyxSurfacePhong::Create(scene, "Changed");
    phong->FindProperty("Diffuse").Destroy();
    phong->FindProperty("Shininess").Destroy();
    // Shininess returns as a string and ahead of Diffuse, so both the type and the position differ
    // from what the class set up.
    KVyxProperty::Create(phong, DTString, "Shininess");
    KVyxProperty::Create(phong, DTColor3, "Diffuse");
    KVyxProperty specular = phong->FindProperty("Specular");
    specular.ModifyFlag(KVyxPropertyFlags::eReadOnly, true);
    specular.SetLabel("Specular colour");
    KVyxProperty::Create(specular, DTDouble, "Weight");
    KVyxImageProcessSimpleToneMapper* mapper =
        KVyxImageProcessSimpleToneMapper::Create(scene, "Tone");
    // Nothing replaces this property, so its absence has to be recorded; otherwise the object made
    // on reading would have it again.
    mapper->FindProperty("Saturation").Destroy();
    KVyxDocumentInfo* info = KVyxDocumentInfo::Create(scene, "info");
    info->FindProperty("Url").Destroy();
}

void ImplementationsAndTables(KVyxSdkManager* manager) {
    KVyxScene* scene = KVyxScene::Create(manager, "Scene");
    KVyxSurfacePhong* phong = KVyxSurfacePhong::Create(scene, "Shaded");
    KVyxImplementation* implementation = KVyxImplementation::Create(scene, "impl");
    implementation->SetLanguage("GLSL");
    implementation->SetRenderAPI("OpenGL");
    implementation->SetRootBindingName("root");
    phong->AddImplementation(implementation);
    KVyxBindingTable* table = implementation->AddNewTable("root", "shader");
    KVyxBindingTableEntry& entry = table->AddNewEntry();
    // The two views wrap the same entry and differ in their first flag, so the property goes to
    // one side of the binding and the semantic to the other.
    KVyxPropertyEntryView(&entry, true, true).SetProperty("Diffuse");
    KVyxSemanticEntryView(&entry, false, true).SetSemantic("diffuse_color");
    // A second entry is left without either side filled in, and it must still count as an entry.
    table->AddNewEntry();
    // The reference clone remains tied to phong, so the file has to keep that link as well as the
    // clone's own name.
    KVyxObject* clone = phong->Clone(scene, KVyxObject::eReferenceClone);
    clone->SetName("Shaded copy");
}

// Connects a scene to the shared library in both directions: the light refers to a definition,
// reads from library properties and also feeds them. It needs a manager in which BuildLibrary has
// already run.
void LibraryObjects(KVyxSdkManager* manager) {
    AssetLibrary* library = nullptr;
    for (int i = 0; i < manager->GetDocumentCount(); ++i) {
        library = dynamic_cast<AssetLibrary*>(manager->GetDocument(i));
        if (library)
            break;
    }
    // Stops before the null pointer is used if the case was run without the library.
    ASSERT_NE(library, nullptr);
    AssetDefinition* first = library->definitionAt(0);
    AssetDefinition* second = library->definitionAt(1);
    KVyxScene* scene = KVyxScene::Create(manager, "Scene");
    KVyxLight* light = KVyxLight::Create(scene, "Light");
    light->SetReferenceTo(second);
    // The clone lives in the scene while its original stays in the library, so its reference
    // crosses from one document to another and has to name an implementation of a definition.
    KVyxObject* copy = second->GetImplementation(0)->Clone(scene, KVyxObject::eReferenceClone);
    light->AddImplementation(static_cast<KVyxImplementation*>(copy));
    KVyxProperty colour = KVyxProperty::Create(light, DTColor4, "colour");
    colour.ConnectSrcProperty(first->FindProperty("generic_diffuse"));
    colour.ConnectSrcObject(first);
    KVyxProperty glossiness = KVyxProperty::Create(light, DTDouble, "glossiness");
    glossiness.ConnectDstProperty(second->FindProperty("generic_glossiness"));
    light->ConnectDstObject(first);
    scene->ConnectSrcObject(library);
}

// One object belongs to an inner document and to the outer one around it. Two more belong to none
// and are reached through connections alone: free through its source, and freeSource through a
// property that feeds free.
void DocumentsAndFreeObjects(KVyxSdkManager* manager) {
    KVyxDocument* outer = KVyxDocument::Create(manager, "Outer");
    KVyxDocument* inner = KVyxDocument::Create(outer, "Inner");
    KVyxObject* shared = KVyxObject::Create(inner, "in two documents");
    outer->AddMember(shared);
    KVyxObject* free = KVyxObject::Create(manager, "in no document");
    free->ConnectSrcObject(shared);
    KVyxObject* freeSource = KVyxObject::Create(manager, "free source");
    KVyxProperty::Create(freeSource, DTDouble, "value").ConnectDstObject(free);
    // Nothing leads to this object, so the loaded manager will lack it; the test still expects no
    // difference, which means the comparison must not count it.
    KVyxObject::Create(manager, "unconnected, not written");
}

// The names become test name suffixes, so they have to be unique and consist of characters
// GoogleTest accepts there. The last case covers a manager to which nothing was added.
const Case kCases[] = {
    {"AllValues", false, AllValues},
    {"CrossedOrders", false, CrossedOrders},
    {"References", false, References},
    {"ScenesAndLayers", false, ScenesAndLayers},
    {"ClassPropertiesChanged", false, ClassPropertiesChanged},
    {"ImplementationsAndTables", false, ImplementationsAndTables},
    {"LibraryObjects", true, LibraryObjects},
    {"DocumentsAndFreeObjects", false, DocumentsAndFreeObjects},
    {"Empty", false, [](KVyxSdkManager*) {}},
};

class SceneStates : public ::testing::TestWithParam<Case> {};

// Builds a state, saves it through both writers, loads the text into a fresh manager, compares the
// two managers and saves the loaded one again.
TEST_P(SceneStates, AreWrittenAndReadBackUnchanged) {
    const Case& state = GetParam();
    ManagerPtr built = NewManager();
    if (state.withLibrary)
        BuildLibrary(built.get());
    state.build(built.get());
    // An ASSERT inside a builder ends only the function it stands in, so this check keeps a
    // half-built state from being saved and compared.
    if (HasFatalFailure())
        return;

    std::string saved;
    const auto written = quenasset::io::SaveSceneToText(built.get(), saved);
    ASSERT_TRUE(written.ok) << written.message;
    std::string tree;
    ASSERT_TRUE(quenasset::io::detail::SaveSceneToTextAsTree(built.get(), tree).ok);
    EXPECT_EQ(saved, tree) << "the tape and the tree give other texts";

    ManagerPtr loaded = NewManager();
    // The file refers to library content by name, so an equal library has to be present before
    // loading starts.
    if (state.withLibrary)
        BuildLibrary(loaded.get());
    const auto read = quenasset::io::LoadSceneFromText(loaded.get(), saved, "saved");
    ASSERT_TRUE(read.ok) << read.message << "\n" << saved;
    // An empty string means no difference; otherwise the result describes one, and the saved text
    // is printed with it.
    EXPECT_EQ(CompareScenes(built.get(), loaded.get()), "") << saved;

    std::string again;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(loaded.get(), again).ok);
    // Saving the loaded scene has to give the same bytes, which also catches a difference that
    // shows in the text but that the comparison misses.
    EXPECT_EQ(saved, again);
}

INSTANTIATE_TEST_SUITE_P(Built, SceneStates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// The comparison itself notices what matters, so that the round trips above prove something.
TEST(CompareScenesTest, NoticesValuesOrdersAndReferences) {
    // The order of the two calls fixes the document numbers used below: 0 is "Orders", 1 is
    // "QUENLibrary" and 2 is "Scene".
    auto build = [](KVyxSdkManager* manager) {
        CrossedOrders(manager);
        References(manager);
    };
    const std::vector<std::pair<const char*, std::function<void(KVyxSdkManager*)>>> changes = {
        {"value",
         [](KVyxSdkManager* m) {
             const double v = 2.0;
             // Member 1 is d1, because CrossedOrders ends by ordering the members s2, d1, s1, d2;
             // for the same reason member 2 in the next change is s1.
             m->GetDocument(0)->GetMember(1)->FindProperty("p1").Set(&v, eVyxDouble);
         }},
        {"destination order",
         [](KVyxSdkManager* m) {
             KVyxObject* s1 = m->GetDocument(0)->GetMember(2);
             s1->RootProperty.SetDstObjectOrder(
                 {s1->GetDstObject(1), s1->GetDstObject(0), s1->GetDstObject(2)});
         }},
        {"referrer order",
         [](KVyxSdkManager* m) {
             // References leaves the referrers as c, b, a. Clearing and setting b again makes them
             // c, a, b, while each object still refers to the same target.
             KVyxObject* b = m->GetDocument(2)->GetMember(2);
             KVyxObject* target = b->GetReferenceTo();
             b->SetReferenceTo(nullptr);
             b->SetReferenceTo(target);
         }},
        {"flag",
         [](KVyxSdkManager* m) {
             m->GetDocument(0)->GetMember(1)->FindProperty("p1").ModifyFlag(0x1, true);
         }},
        {"name", [](KVyxSdkManager* m) { m->GetDocument(1)->SetName("Other"); }},
    };
    // Each change gets two fresh managers, so that changes do not add up. They must compare equal
    // first; only then does a reported difference prove that the change was noticed.
    for (const auto& change : changes) {
        ManagerPtr a = NewManager();
        ManagerPtr b = NewManager();
        build(a.get());
        build(b.get());
        ASSERT_EQ(CompareScenes(a.get(), b.get()), "");
        change.second(b.get());
        EXPECT_NE(CompareScenes(a.get(), b.get()), "") << change.first;
    }
}

// ---- refusals ---------------------------------------------------------------------------------

TEST(SceneSaveRefusals, AConnectionToAnAssetInstanceIsRefused) {
    ManagerPtr manager = NewManager();
    AssetLibrary* library = BuildLibrary(manager.get());
    AssetInstance* instance =
        AssetLibraryBuilder(*library).CreateInstance(*library->definitionAt(0));
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxObject* material = KVyxSurfacePhong::Create(scene, "Brick");
    material->ConnectSrcObject(instance);

    // The text starts out filled so that the test can see a refused save empty it instead of
    // leaving old content behind.
    std::string text = "old";
    const auto saved = quenasset::io::SaveSceneToText(manager.get(), text);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(text, "");
    EXPECT_EQ(
        saved.message,
        "cannot save the scene: object 3 \"Brick\" (KVyxSurfacePhong): source \"Brick\" is an "
        "asset instance of library \"Shared\", which a scene file cannot name (it names asset "
        "libraries, their definitions, and the definitions' implementations and binding "
        "tables)");
    // The connection is removed before the instance is released, so that the material is not left
    // with a source that has been given back.
    material->DisconnectSrcObject(instance);
    instance->release();
}

/// A class of the host's own, registered at run time.
class Gadget : public KVyxObject {
public:
    // Has the signature the class registration expects. Construct runs as a separate step after
    // the constructor, when the object is complete.
    static Gadget* Make(KVyxSdkManager* manager, const char* name, Gadget* from) {
        auto* object = new Gadget(*manager, name);
        object->Construct(from);
        return object;
    }
    Gadget(KVyxSdkManager& manager, const char* name) : KVyxObject(manager, name) {}
};

TEST(SceneSaveRefusals, AnObjectOfAWithdrawnClassIsRefused) {
    ManagerPtr manager = NewManager();
    const kVyxClassId id =
        manager->Internal_RegisterVyxClass("Gadget", KVyxObject::ClassId, &Gadget::Make);
    ASSERT_TRUE(id.IsValid());
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxObject* gadget = manager->CreateClass(scene, id, "g");
    ASSERT_NE(gadget, nullptr);
    std::string text;
    // Saving works while the class is registered, so the later refusal can come only from
    // withdrawing it; the object itself stays unchanged.
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), text).ok) << "registered: written";
    manager->Internal_UnregisterVyxClass(id);
    const auto saved = quenasset::io::SaveSceneToText(manager.get(), text);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(
        saved.message,
        "cannot save the scene: object 3 \"g\" is of class \"Gadget\", which the manager does "
        "not make under that name; it could not be read back");
}

// A layer element may still point at a material that was destroyed: it is refused without
// being touched.
TEST(SceneSaveRefusals, ADirectItemOutsideTheSceneIsRefused) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxMesh* mesh = KVyxMesh::Create(scene, "Mesh");
    KVyxSurfacePhong* gone = KVyxSurfacePhong::Create(manager.get(), "gone");
    KVyxLayerElementMaterial::Create(mesh, "Materials")->GetDirectArray().Add(gone);
    gone->Destroy();
    std::string text;
    const auto saved = quenasset::io::SaveSceneToText(manager.get(), text);
    EXPECT_FALSE(saved.ok);
    // The message names the item by its position and not as "gone", since reading the name would
    // mean touching the destroyed material.
    EXPECT_EQ(saved.message,
              "cannot save the scene: object 3 \"Mesh\" (KVyxMesh): layer element 0: direct array "
              "item 0 is not a material of this file");
}

// Loading puts the given source name, here "x", in front of its message, whereas saving has no
// such name to show.
TEST(SceneSaveRefusals, ANullManagerIsRefused) {
    std::string text;
    EXPECT_EQ(quenasset::io::SaveSceneToText(nullptr, text).message, "no SDK manager given");
    EXPECT_EQ(quenasset::io::LoadSceneFromText(nullptr, "{}", "x").message,
              "x: no SDK manager given");
}

}  // namespace
