// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

// Exercises the class registry of the SDK manager: looking classes up by name, walking their
// parents, registering outside classes with a creation callback, withdrawing them and registering
// them again. The tests share the manager and scene of the fixture and use ExternalObject as the
// class that callbacks make. Control runs from a registration, which yields an id, through
// CreateClass with that id into the callback, and back as an object whose class is then checked
// with Is. Class records are counted by a static function across managers, so tests compare counts
// taken before and after instead of fixed numbers.
class ClassRegistry : public SdkTest {};

/// An interface that objects of an outside class implement, as asset instances do.
struct Tagged {
    // Shares no base with KVyxObject, so code holding a KVyxObject pointer reaches it by
    // dynamic_cast, which needs the virtual members here.
    virtual ~Tagged() = default;
    virtual int Tag() const = 0;
};

/// A class defined outside the SDK, made and owned by the manager.
class ExternalObject : public KVyxObject, public Tagged {
public:
    // Default constructed, hence invalid until a test stores a registered id in it. It is one
    // value for the whole process, while registrations belong to a manager.
    static kVyxClassId ClassId;
    kVyxClassId GetClassId() const override { return ClassId; }
    int Tag() const override { return mTag; }

    // Creation callback in the typed form. A null `from` means a new object, which gets tag 7;
    // with a source to copy from, the new object takes over its tag.
    static ExternalObject* Make(KVyxSdkManager* manager, const char* name, ExternalObject* from) {
        auto* object = new ExternalObject(*manager, name, from ? from->mTag : 7);
        object->Construct(from);
        return object;
    }
    // Public because tests also construct objects directly, and because CreateObject passes its
    // extra arguments on to it after the manager and the name.
    ExternalObject(KVyxSdkManager& manager, const char* name, int tag)
        : KVyxObject(manager, name), mTag(tag) {}

private:
    int mTag;
};
kVyxClassId ExternalObject::ClassId;

TEST_F(ClassRegistry, BuiltinClassesAreRegisteredWithTheirParents) {
    struct Row {
        const char* name;
        kVyxClassId parent;
    };
    // GetParent goes up one step, so each row names the immediate parent: KVyxSurfacePhong lists
    // KVyxSurfaceLambert, although it also lies below KVyxSurfaceMaterial, as the check with Is
    // further down shows.
    const Row rows[] = {{"KVyxTexture", KVyxObject::ClassId},
                        {"KVyxSurfacePhong", KVyxSurfaceLambert::ClassId},
                        {"KVyxMesh", KVyxLayerContainer::ClassId},
                        {"KVyxLight", KVyxNodeAttribute::ClassId},
                        {"KVyxScene", KVyxDocument::ClassId},
                        {"KVyxImageProcessSimpleToneMapper", KVyxImageProcess::ClassId},
                        {"RPCGeometry", KVyxObject::ClassId}};
    for (const Row& row : rows) {
        const kVyxClassId id = manager->FindClass(row.name);
        ASSERT_TRUE(id.IsValid()) << row.name;
        EXPECT_EQ(id.GetParent(), row.parent) << row.name;
        EXPECT_STREQ(id.GetName(), row.name);
    }
    // An unknown name and a null name both give an invalid id, and an invalid id is not below even
    // the root class.
    EXPECT_FALSE(manager->FindClass("KVyxUnknown").IsValid());
    EXPECT_FALSE(manager->FindClass(nullptr).IsValid());
    EXPECT_FALSE(kVyxClassId().Is(KVyxObject::ClassId));

    KVyxObject* phong = manager->CreateClass(KVyxSurfacePhong::ClassId, "phong");
    EXPECT_TRUE(phong->Is(KVyxSurfaceMaterial::ClassId));
    EXPECT_FALSE(phong->Is(KVyxTexture::ClassId));
    // Nothing here adds the property, so creating an object by class id must also set up the
    // properties of that class.
    EXPECT_TRUE(phong->FindProperty("Diffuse").IsValid());
}

TEST_F(ClassRegistry, IsFollowsTheParentChainForEveryPairOfBuiltinClasses) {
    // Built-in ids are their slots, the first ones handed out.
    auto derives = [](kVyxClassId id, kVyxClassId ancestor) {
        for (; id.IsValid(); id = id.GetParent())
            if (id == ancestor) return true;
        return false;
    };
    int builtins = 0;
    // Counts upward from id 0 until an id is invalid or has an empty name. The limit of 64 bounds
    // the pair loop below to 4096 comparisons.
    while (kVyxClassId(builtins).IsValid() && kVyxClassId(builtins).GetName()[0] != '\0' &&
           builtins < 64)
        ++builtins;
    // Without a lower bound, a count of 0 would let the loops below pass without comparing
    // anything.
    ASSERT_GT(builtins, 20);
    for (int a = 0; a < builtins; ++a) {
        for (int b = 0; b < builtins; ++b) {
            EXPECT_EQ(kVyxClassId(a).Is(kVyxClassId(b)), derives(kVyxClassId(a), kVyxClassId(b)))
                << kVyxClassId(a).GetName() << " / " << kVyxClassId(b).GetName();
        }
        EXPECT_FALSE(kVyxClassId(a).Is(kVyxClassId()));
    }
}

TEST_F(ClassRegistry, RunTimeClassOfABuiltinType) {
    KVyxObject* rpc = manager->CreateClass(manager->FindClass("RPCGeometry"), "tree");
    ASSERT_NE(rpc, nullptr);
    EXPECT_TRUE(rpc->Is(manager->FindClass("RPCGeometry")));
    EXPECT_TRUE(rpc->Is(KVyxObject::ClassId));
    EXPECT_STREQ(rpc->GetTypeName(), "RPCGeometry");
    // The class was found by name at run time, so the clone has to carry over the class of the
    // object, not just its C++ type.
    KVyxObject* clone = rpc->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetTypeName(), "RPCGeometry");

    KVyxObject* tone = manager->CreateClass(manager->FindClass("KVyxImageProcessSimpleToneMapper"),
                                            "Photographic Exposure Control");
    ASSERT_TRUE(tone->Is(KVyxImageProcess::ClassId));
    for (const char* name : {"ExposureValue", "Highlights", "Midtones", "Shadows", "WhitePoint",
                             "Saturation"}) {
        EXPECT_EQ(tone->FindProperty(name, true).GetPropertyDataType(), DTDouble) << name;
    }
}

TEST_F(ClassRegistry, RegisteredClassesGetFreshIdsAndCanBeWithdrawn) {
    const kVyxClassId first = manager->Internal_RegisterVyxClass(
        "External", KVyxObject::ClassId, &ExternalObject::Make, nullptr, nullptr);
    ASSERT_TRUE(first.IsValid());
    // A name can be registered once at a time in a manager; the second attempt yields an invalid
    // id and leaves the first registration in force, as the creation below relies on.
    EXPECT_FALSE(manager->Internal_RegisterVyxClass("External", KVyxObject::ClassId,
                                                    &ExternalObject::Make)
                     .IsValid())
        << "the name is taken";
    ExternalObject::ClassId = first;
    KVyxObject* made = manager->CreateClass(scene, first, "made");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(scene->IsMember(made));
    EXPECT_TRUE(manager->IsOwned(made));
    auto* tagged = dynamic_cast<Tagged*>(made);
    ASSERT_NE(tagged, nullptr);
    // Casting across to the interface and back must arrive at the same object, although the two
    // base subobjects lie at different addresses.
    EXPECT_EQ(dynamic_cast<KVyxObject*>(tagged), made);
    EXPECT_EQ(tagged->Tag(), 7);

    EXPECT_TRUE(manager->Internal_UnregisterVyxClass(first));
    EXPECT_FALSE(manager->Internal_UnregisterVyxClass(first));
    // Withdrawal is refused for an id already withdrawn and for a built-in class.
    EXPECT_FALSE(manager->Internal_UnregisterVyxClass(KVyxTexture::ClassId));
    EXPECT_FALSE(manager->FindClass("External").IsValid());
    EXPECT_EQ(manager->CreateClass(first, "late"), nullptr);
    // Cloning needs a registration in force, whereas Is only needs the id the object already
    // holds.
    EXPECT_EQ(made->Clone(), nullptr);
    EXPECT_TRUE(made->Is(first)) << "existing objects keep their class";

    const kVyxClassId second = manager->Internal_RegisterVyxClass(
        "External", KVyxObject::ClassId, &ExternalObject::Make, nullptr, nullptr);
    EXPECT_TRUE(second.IsValid());
    EXPECT_NE(second, first);

    ManagerPtr other(KVyxSdkManager::Create());
    EXPECT_EQ(other->CreateClass(second, "elsewhere"), nullptr) << "classes are per manager";
    EXPECT_FALSE(manager->Internal_RegisterVyxClass("Orphan", kVyxClassId(), &ExternalObject::Make)
                     .IsValid());
}

TEST_F(ClassRegistry, AHostCyclingARegistrationKeepsOneRecord) {
    // Each cycle registers, makes an object and withdraws, in turn by unregistering and by
    // destroying a fresh manager, as a host that starts and stops a module does.
    auto cycle = [](int times) {
        for (int i = 0; i < times; ++i) {
            if (i % 2 == 0) {
                ManagerPtr cycled(KVyxSdkManager::Create());
                const kVyxClassId id = cycled->Internal_RegisterVyxClass(
                    "Cycled", KVyxObject::ClassId, &ExternalObject::Make);
                ASSERT_TRUE(id.IsValid());
                ASSERT_NE(cycled->CreateClass(id, "object"), nullptr);
                ASSERT_TRUE(cycled->Internal_UnregisterVyxClass(id));
            } else {
                // Held as a plain pointer because Destroy is called by hand, with the registration
                // still in force, so that destruction alone has to release the record.
                KVyxSdkManager* cycled = KVyxSdkManager::Create();
                ASSERT_TRUE(cycled
                                ->Internal_RegisterVyxClass("Cycled", KVyxObject::ClassId,
                                                            &ExternalObject::Make)
                                .IsValid());
                cycled->Destroy();
            }
        }
    };
    // Two rounds run each branch once, so the record for "Cycled" exists before the count is
    // taken; the 2000 that follow must then add none.
    cycle(2);
    const int records = KVyxSdkManager::GetClassRecordCount();
    cycle(2000);
    EXPECT_EQ(KVyxSdkManager::GetClassRecordCount(), records);

    // A different parent, or a registration still in force elsewhere, takes a record of its own.
    ManagerPtr first(KVyxSdkManager::Create());
    ManagerPtr second(KVyxSdkManager::Create());
    const kVyxClassId inFirst =
        first->Internal_RegisterVyxClass("Cycled", KVyxObject::ClassId, &ExternalObject::Make);
    const kVyxClassId inSecond =
        second->Internal_RegisterVyxClass("Cycled", KVyxObject::ClassId, &ExternalObject::Make);
    const kVyxClassId texture =
        manager->Internal_RegisterVyxClass("Cycled", KVyxTexture::ClassId, &ExternalObject::Make);
    // The registration in `first` reuses the idle record. The one in `second` finds it in use and
    // the one below KVyxTexture has another parent, so each adds a record: 0 + 1 + 1 = 2.
    EXPECT_EQ(KVyxSdkManager::GetClassRecordCount(), records + 2);
    EXPECT_NE(inFirst, inSecond);
    EXPECT_NE(first->CreateClass(inFirst, "a"), nullptr);
    EXPECT_NE(second->CreateClass(inSecond, "b"), nullptr);
    EXPECT_EQ(first->CreateClass(inSecond, "c"), nullptr);
    EXPECT_TRUE(texture.Is(KVyxTexture::ClassId));
    EXPECT_FALSE(inFirst.Is(KVyxTexture::ClassId));
}

TEST_F(ClassRegistry, TheIdOfAWithdrawnRegistrationNeverStandsForTheNextOne) {
    const kVyxClassId parent =
        manager->Internal_RegisterVyxClass("Base", KVyxObject::ClassId, &ExternalObject::Make);
    const kVyxClassId old = manager->Internal_RegisterVyxClass("Derived", parent,
                                                               &ExternalObject::Make);
    KVyxObject* oldObject = manager->CreateClass(old, "old");
    ASSERT_NE(oldObject, nullptr);
    ASSERT_TRUE(manager->Internal_UnregisterVyxClass(old));
    ASSERT_TRUE(manager->Internal_UnregisterVyxClass(parent));

    // "Base" comes back below the same parent and takes its old record; "Derived" now lies
    // below the new "Base", which is another parent, so it takes a record of its own.
    const kVyxClassId newParent =
        manager->Internal_RegisterVyxClass("Base", KVyxObject::ClassId, &ExternalObject::Make);
    const kVyxClassId renewed = manager->Internal_RegisterVyxClass("Derived", newParent,
                                                                   &ExternalObject::Make);
    ASSERT_TRUE(renewed.IsValid());
    EXPECT_NE(newParent, parent);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(manager->FindClass("Base"), newParent);
    EXPECT_EQ(manager->FindClass("Derived"), renewed);

    // The withdrawn ids keep their name and lineage, and the objects made under them their class,
    // but none of them stands for the new registration.
    for (const kVyxClassId& stale : {parent, old}) {
        EXPECT_TRUE(stale.IsValid());
        EXPECT_EQ(manager->CreateClass(stale, "late"), nullptr);
        EXPECT_FALSE(manager->Internal_UnregisterVyxClass(stale));
    }
    EXPECT_STREQ(parent.GetName(), "Base");
    EXPECT_EQ(parent.GetParent(), KVyxObject::ClassId);
    // Lineage is compared by full id, so the old "Derived" stays below the old "Base" even though
    // the new "Base" occupies the same record.
    EXPECT_TRUE(old.Is(parent));
    EXPECT_FALSE(old.Is(newParent));
    EXPECT_FALSE(renewed.Is(parent));
    EXPECT_TRUE(renewed.Is(newParent));
    EXPECT_TRUE(oldObject->Is(old));
    EXPECT_TRUE(oldObject->Is(parent));
    EXPECT_FALSE(oldObject->Is(renewed));
    EXPECT_FALSE(oldObject->Is(newParent));
    EXPECT_EQ(oldObject->Clone(), nullptr) << "a withdrawn class clones nothing";

    KVyxObject* newObject = manager->CreateClass(newParent, "new");
    ASSERT_NE(newObject, nullptr);
    EXPECT_TRUE(newObject->Is(newParent));
    EXPECT_FALSE(newObject->Is(parent));
    KVyxObject* clone = newObject->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Is(newParent));

    // Withdrawn again and registered again, the record is the same and the id new once more.
    const int records = KVyxSdkManager::GetClassRecordCount();
    ASSERT_TRUE(manager->Internal_UnregisterVyxClass(newParent));
    const kVyxClassId third =
        manager->Internal_RegisterVyxClass("Base", KVyxObject::ClassId, &ExternalObject::Make);
    EXPECT_EQ(KVyxSdkManager::GetClassRecordCount(), records);
    EXPECT_NE(third, parent);
    EXPECT_NE(third, newParent);
    EXPECT_EQ(manager->CreateClass(newParent, "late"), nullptr);
    EXPECT_NE(manager->CreateClass(third, "third"), nullptr);
    // The slot sits in the low 16 bits and the generation above them, so adding 1 << 16 names the
    // same slot one generation later. For instance, slot 40 in generation 2 is 131112, and the sum
    // 196648 is slot 40 in generation 3.
    EXPECT_FALSE(kVyxClassId(third.GetValue() + (1 << 16)).IsValid())
        << "a generation not yet handed out is no id";
}

TEST_F(ClassRegistry, CallbackOfTheRawFormAndOfTheWrongKind) {
    // Static so that the lambda can use it without a capture; only a lambda without captures
    // converts to the function pointer type below.
    static int calls = 0;
    kVyxPlugConstructor raw = [](KVyxSdkManager& m, const char* name, const KVyxPlug*,
                                 const char* type, const char*) -> KVyxPlug* {
        ++calls;
        if (type != nullptr) return nullptr;  // stands for a failing creation
        return new ExternalObject(m, name, 1);
    };
    const kVyxClassId id = manager->Internal_RegisterVyxClass("Raw", KVyxObject::ClassId, raw);
    const int objects = manager->GetObjectCount();
    KVyxObject* object = manager->CreateClass(id, "raw");
    ASSERT_NE(object, nullptr);
    // ExternalObject::ClassId is not set to this id here, so the match has to come from the id the
    // manager gave the object.
    EXPECT_TRUE(object->Is(id)) << "a run-time class id is set on what the callback made";
    EXPECT_EQ(manager->CreateClass(id, "fails", "x"), nullptr);
    // The callback ran for both creations, so the null result came from the callback itself, and
    // the object count shows that the failed one left nothing behind.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(manager->GetObjectCount(), objects + 1);
}

TEST_F(ClassRegistry, OutsideObjectsCanBeMadeOrAdoptedByTheManager) {
    ExternalObject* made = manager->CreateObject<ExternalObject>("made", 3);
    EXPECT_TRUE(manager->IsOwned(made));
    EXPECT_EQ(made->Tag(), 3);
    // An object made with plain new belongs to the manager only after AdoptObject, which returns
    // the object on success and null for a repeat or a null pointer.
    auto* adopted = new ExternalObject(*manager, "adopted", 4);
    EXPECT_FALSE(manager->IsOwned(adopted));
    EXPECT_EQ(manager->AdoptObject(adopted), adopted);
    EXPECT_EQ(manager->AdoptObject(adopted), nullptr) << "adopted once";
    EXPECT_EQ(manager->AdoptObject(nullptr), nullptr);
    // Counted after the adoption, so destroying the adopted object must lower the count by exactly
    // one.
    const int objects = manager->GetObjectCount();
    adopted->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), objects - 1);
}

}  // namespace
