// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

// Exercises property handles and the per-object tables behind them, through lookups, value
// conversion, flags, arrays, copies and destruction. Each test starts from one empty object that
// the fixture makes and adds properties to it. Many tests then make further objects of the same
// class, change them in turn and look again at the earlier ones, so that names, values or flags
// leaking from one object to another show up. Output variables mostly start with a value the call
// must replace, or must leave alone when it fails. The order of steps inside a test is therefore
// part of what it checks.
class Properties : public SdkTest {
protected:
    // The initializer runs once the SdkTest base is constructed and before SetUp, so NewObject has
    // to work by then. The pointer is raw: a test that calls Destroy on the object must not use it
    // afterwards.
    KVyxObject* object = NewObject("object");
};

// Identity is the exact name under one parent. Asking again with the same data type gives the
// existing property, and asking with another data type gives an invalid handle instead of a second
// property.
TEST_F(Properties, CreateChecksForDuplicatesByNameAndDataType) {
    // Starts as true so that the first Create has to write false into it; a Create that set the
    // flag only on a hit would fail the check below.
    bool found = true;
    KVyxProperty first = KVyxProperty::Create(object, DTDouble, "value", "", true, &found);
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(found);

    // The second call returns a handle equal to the first, so callers can create without looking
    // first and tell the two cases apart by the flag.
    EXPECT_EQ(KVyxProperty::Create(object, DTDouble, "value", "", true, &found), first);
    EXPECT_TRUE(found);
    EXPECT_FALSE(KVyxProperty::Create(object, DTFloat, "value").IsValid()) << "other data type";
    EXPECT_FALSE(KVyxProperty::Create(object, DTDouble, "value", "", false).IsValid())
        << "no second property of one name, even unchecked";
    EXPECT_TRUE(KVyxProperty::Create(object, DTDouble, "Value").IsValid()) << "names are exact";
    EXPECT_FALSE(KVyxProperty::Create(object, DTDouble, "").IsValid());
    EXPECT_FALSE(KVyxProperty::Create(object, DTDouble, nullptr).IsValid());
    // The cast picks the overload that takes an object, since Create also accepts a parent
    // property as its first argument.
    EXPECT_FALSE(KVyxProperty::Create(static_cast<KVyxObject*>(nullptr), DTDouble, "x").IsValid());
    EXPECT_FALSE(KVyxProperty::Create(object, KVyxDataType(), "x").IsValid());
    // Only "value" and "Value" were made. The repeated call and the refused ones must not leave a
    // half-made record that the count would show.
    EXPECT_EQ(object->GetPropertyCount(), 2);
}

// The object holds a real hierarchy under "Dunmo" and also a top-level property whose own name is
// "Dunmo|ClassIDa". The two look alike as paths, so the lookups have to tell a separator from a
// bar inside a name.
TEST_F(Properties, HierarchicalAndCaseInsensitiveLookup) {
    KVyxProperty dunmo = KVyxProperty::Create(object, DTCompound, "Dunmo");
    KVyxProperty block = KVyxProperty::Create(dunmo, DTCompound, "TPointParameters");
    KVyxProperty on = KVyxProperty::Create(block, DTBool, "on");
    KVyxProperty barred = KVyxProperty::Create(object, DTInteger, "Dunmo|ClassIDa");
    KVyxProperty upper = KVyxProperty::Create(object, DTDouble, "Gloss");
    KVyxProperty lower = KVyxProperty::Create(object, DTDouble, "gloss");

    // The path is followed from the top: "Dunmo" on the object, "TPointParameters" below it, then
    // "on". GetHierarchicalName joins the same three names back, while GetName gives only the
    // last.
    EXPECT_EQ(object->FindPropertyHierarchical("Dunmo|TPointParameters|on", true), on);
    EXPECT_EQ(on.GetHierarchicalName(), "Dunmo|TPointParameters|on");
    EXPECT_EQ(on.GetName(), "on");
    EXPECT_EQ(on.GetParent(), block);
    EXPECT_FALSE(dunmo.GetParent().IsValid());
    EXPECT_EQ(object->FindPropertyHierarchical("dunmo|tpointparameters|ON", false), on);
    EXPECT_FALSE(object->FindPropertyHierarchical("dunmo|tpointparameters|ON", true).IsValid());
    EXPECT_FALSE(object->FindProperty("Dunmo|TPointParameters", true).IsValid())
        << "FindProperty takes the name literally, among top-level properties";
    // "Dunmo" does exist here but has no child "ClassIDa", so a lookup that only splits at the bar
    // would come back empty. The whole text has to be tried as one name too.
    EXPECT_EQ(object->FindPropertyHierarchical("Dunmo|ClassIDa", true), barred)
        << "a name holding a bar is found whole";
    EXPECT_EQ(object->FindProperty("Dunmo|ClassIDa", true), barred);
    // A search that starts from a property takes a path relative to it, so "Dunmo" is left out.
    EXPECT_EQ(dunmo.FindHierarchical("TPointParameters|on"), on);
    // "GLOSS" matches both "Gloss" and "gloss" when case is ignored, and "Gloss" was made first.
    // The exact lookup on the next line still reaches the later one.
    EXPECT_EQ(object->FindProperty("GLOSS", false), upper) << "earliest created wins";
    EXPECT_EQ(object->FindProperty("gloss", true), lower);
    // The first part exists and the middle one does not. The search must stop there and not go on
    // to find some other "on".
    EXPECT_FALSE(object->FindPropertyHierarchical("Dunmo|Missing|on", true).IsValid());
    EXPECT_FALSE(object->FindPropertyHierarchical(nullptr, true).IsValid());
}

// The answer follows the live names. It turns true for a barred name below the top level and false
// again when that property is destroyed, so a mark that is set once and kept would fail the last
// check.
TEST_F(Properties, TellWhetherANameHoldsABar) {
    KVyxProperty dunmo = KVyxProperty::Create(object, DTCompound, "Dunmo");
    KVyxProperty::Create(dunmo, DTBool, "on");
    EXPECT_FALSE(object->HasPropertyNamesWithBar()) << "a hierarchy's own names hold no bar";
    KVyxProperty barred = KVyxProperty::Create(dunmo, DTInteger, "Block|on");
    EXPECT_TRUE(object->HasPropertyNamesWithBar()) << "at any level";
    EXPECT_TRUE(barred.Destroy());
    EXPECT_FALSE(object->HasPropertyNamesWithBar()) << "once the barred name is gone";
}

// A data type is its code and its name together. The rows go onto one object in order, so a type
// met earlier is already known when a later row brings the same name on another code.
TEST_F(Properties, KeepTheirDataTypeByCodeAndName) {
    // A data type equal to a built-in one but made elsewhere (its name another copy of the
    // text), types sharing one code, and types of the host's own, one of them with a built-in
    // name on another code.
    const std::string doubleName = "Double";
    // These strings hold their own copies of the names, so the pointers given to KVyxDataType
    // differ from those in DTDouble and DTColor3. The types must be recognised by their text.
    const std::string colorName = "Color3";
    // The last three rows belong together: DTDouble is seen first, then its very name pointer
    // comes with the integer code, then with the double code again. Matching on the pointer alone
    // would give "misnamed" the double code.
    const struct {
        const char* property;
        KVyxDataType type;
        KVyxDataType expected;
    } cases[] = {
        {"copied", KVyxDataType(eVyxDouble, doubleName.c_str()), DTDouble},
        {"color", KVyxDataType(eVyxDouble3, colorName.c_str()), DTColor3},
        {"vector", DTVector3D, DTVector3D},
        {"url", DTUrl, DTUrl},
        {"own", KVyxDataType(eVyxDouble, "Luminance"), KVyxDataType(eVyxDouble, "Luminance")},
        // Met before by its name text, then that very text on another code.
        {"plain", DTDouble, DTDouble},
        {"misnamed", KVyxDataType(eVyxInt, DTDouble.GetName()), KVyxDataType(eVyxInt, "Double")},
        {"again", KVyxDataType(eVyxDouble, DTDouble.GetName()), DTDouble},
    };
    for (const auto& c : cases) {
        KVyxProperty property = KVyxProperty::Create(object, c.type, c.property);
        ASSERT_TRUE(property.IsValid()) << c.property;
        const KVyxDataType type = property.GetPropertyDataType();
        // Code and name are compared separately, so a row such as "own" fails if "Luminance" is
        // folded into the built-in "Double" that shares its code.
        EXPECT_EQ(type.GetType(), c.expected.GetType()) << c.property;
        EXPECT_STREQ(type.GetName(), c.expected.GetName()) << c.property;
    }
    // The type named "Double" but carrying the integer code takes an integer and gives it back: 7
    // in, 7 out.
    const int seven = 7;
    ASSERT_TRUE(object->FindProperty("misnamed").Set(&seven, eVyxInt));
    int read = 0;
    EXPECT_TRUE(object->FindProperty("misnamed").Get(&read, eVyxInt));
    EXPECT_EQ(read, 7);
}

// Here "same" repeats the first object's four names in the same order, and "after" follows an
// object that destroyed a name and made it again. Both must end up with a table of their own.
TEST_F(Properties, ObjectsOfOneClassMadeInTurnKeepTheirNamesApart) {
    // Each object takes the same names as the one of its class made before it, or parts from
    // them; either way a name is never held twice and every lookup finds its own property.
    KVyxProperty group = KVyxProperty::Create(object, DTCompound, "group");
    KVyxProperty::Create(group, DTDouble, "x");
    KVyxProperty::Create(object, DTDouble, "bar|name");
    KVyxProperty::Create(object, DTDouble, "Tail");

    KVyxObject* same = NewObject("same");
    KVyxProperty sameGroup = KVyxProperty::Create(same, DTCompound, "group");
    KVyxProperty sameX = KVyxProperty::Create(sameGroup, DTDouble, "x");
    KVyxProperty::Create(same, DTDouble, "bar|name");
    KVyxProperty::Create(same, DTDouble, "Tail");
    bool found = false;
    // "Tail" was created just above, so this call finds it and adds nothing. That is why the count
    // below is 4: "group", its child "x", "bar|name" and "Tail".
    EXPECT_EQ(KVyxProperty::Create(same, DTDouble, "Tail", "", true, &found),
              same->FindProperty("Tail"));
    EXPECT_TRUE(found);
    EXPECT_EQ(same->GetPropertyCount(), 4);
    EXPECT_EQ(same->FindPropertyHierarchical("group|x"), sameX);
    EXPECT_TRUE(same->FindProperty("tail", false).IsValid()) << "names hashed as their own";
    EXPECT_TRUE(same->HasPropertyNamesWithBar());
    // "x" exists already, but as a child of "group". The parent is part of a property's identity,
    // so this call makes a separate top-level "x" with no parent.
    EXPECT_FALSE(KVyxProperty::Create(same, DTDouble, "x").GetParent().IsValid())
        << "a name of another level is a new property at this one";

    // A class mate with a name given up and taken again: its slots hold a dead record.
    KVyxObject* reused = NewObject("reused");
    // The creation order on this object is p, q, p, with the first p destroyed in between. An
    // object made after it meets that sequence as its predecessor's.
    KVyxProperty::Create(reused, DTDouble, "p");
    KVyxProperty::Create(reused, DTDouble, "q");
    ASSERT_TRUE(reused->FindProperty("p").Destroy());
    KVyxProperty again = KVyxProperty::Create(reused, DTDouble, "p");
    KVyxObject* after = NewObject("after");
    KVyxProperty p = KVyxProperty::Create(after, DTDouble, "p");
    KVyxProperty::Create(after, DTDouble, "q");
    // "after" holds p and q and now asks for p, which is also the third name its predecessor made.
    // It must get its own live p back, not a third property, so the count stays 2.
    EXPECT_EQ(KVyxProperty::Create(after, DTDouble, "p", "", true, &found), p);
    EXPECT_TRUE(found) << "the third name is the first one again";
    EXPECT_EQ(after->GetPropertyCount(), 2);
    EXPECT_TRUE(again.IsValid());
}

// Three children differ only in case, and a top-level "name" matches them as well. Destroying the
// children one at a time moves the case-insensitive answer from the first to the second and then
// to nothing.
TEST_F(Properties, LookupsFollowCreationAndDestruction) {
    // Names that differ in case only, at two levels, with a destruction in between: a
    // case-insensitive lookup finds the earliest live one, an exact lookup its own.
    KVyxProperty group = KVyxProperty::Create(object, DTCompound, "Group");
    EXPECT_FALSE(group.Find("x").IsValid()) << "no child yet";
    KVyxProperty first = KVyxProperty::Create(group, DTDouble, "NAME");
    KVyxProperty second = KVyxProperty::Create(group, DTDouble, "Name");
    KVyxProperty third = KVyxProperty::Create(group, DTDouble, "name");
    KVyxProperty topLevel = KVyxProperty::Create(object, DTDouble, "name");
    for (int i = 0; i < 40; ++i)  // enough to grow the index several times
        KVyxProperty::Create(group, DTInteger, ("filler" + std::to_string(i)).c_str());

    EXPECT_EQ(group.Find("nAmE", false), first);
    EXPECT_EQ(group.Find("Name", true), second);
    EXPECT_EQ(object->FindProperty("NAME", false), topLevel) << "the parent is part of the key";
    // The trailing bar leaves an empty last part. It names no child, so the path finds nothing
    // although "group|NAME" alone would match.
    EXPECT_FALSE(object->FindPropertyHierarchical("group|NAME|", false).IsValid());
    EXPECT_EQ(object->FindPropertyHierarchical("group|filler39", false).GetName(), "filler39");
    // With "NAME" gone, the same case-insensitive text must now give "Name", the next one created,
    // while the exact lookup of "NAME" gives nothing. An index entry still pointing at the dead
    // property would break one of the two.
    EXPECT_TRUE(first.Destroy());
    EXPECT_EQ(group.Find("nAmE", false), second);
    EXPECT_FALSE(group.Find("NAME", true).IsValid());
    EXPECT_TRUE(second.Destroy());
    EXPECT_TRUE(third.Destroy());
    EXPECT_FALSE(group.Find("name", false).IsValid());
    // The earlier "Name" held a double and this one is a boolean. A destroyed property no longer
    // ties its name to a data type, so the creation succeeds.
    KVyxProperty again = KVyxProperty::Create(group, DTBool, "Name");
    EXPECT_EQ(group.Find("NAME", false), again) << "a parent whose children died takes new ones";

    // Names of every level, joined, and an array item's index after them.
    KVyxProperty leaf = KVyxProperty::Create(again, DTInteger, "leaf");
    EXPECT_EQ(leaf.GetHierarchicalName(), "Group|Name|leaf");
    ASSERT_TRUE(leaf.SetArraySize(2, false));
    EXPECT_EQ(leaf.GetArrayItem(1).GetHierarchicalName(), "Group|Name|leaf[1]");
    // An item has no name of its own: GetName gives the property's name with the index, and
    // GetHierarchicalName puts the parents in front of that.
    EXPECT_EQ(leaf.GetArrayItem(1).GetName(), "leaf[1]");
}

// The tables are filled with 30, 70, 5, 40 and 3 properties in turn, with one object destroyed and
// one emptied along the way. The checks come last, so damage done by a later object to an earlier
// one is seen.
TEST_F(Properties, TablesOfOneClassHoldWhateverEachObjectGets) {
    // Objects of one class with more, fewer and again more properties than the one before,
    // the one before gone or emptied in between: each keeps and finds exactly its own.
    auto fill = [](KVyxObject* target, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "property_with_a_long_name_" + std::to_string(i);
            KVyxProperty created = KVyxProperty::Create(target, DTDouble, name.c_str());
            // The value is the property's index, so a lookup that lands on a neighbour's record
            // reads a wrong number even though it finds a valid property.
            const double value = i;
            created.Set(&value, eVyxDouble);
        }
    };
    // The count is compared first because the loop looks only for expected names and would miss
    // extra ones. The value starts at -1, which no index equals, so a read that writes nothing
    // cannot pass as 0.
    auto holds = [](const KVyxObject* target, int count) {
        if (target->GetPropertyCount() != count) return false;
        for (int i = 0; i < count; ++i) {
            double value = -1;
            const std::string name = "property_with_a_long_name_" + std::to_string(i);
            if (!target->FindProperty(name.c_str()).Get(&value, eVyxDouble) || value != i)
                return false;
        }
        return true;
    };
    fill(object, 30);
    KVyxObject* more = NewObject("more");
    fill(more, 70);
    object->Destroy();
    KVyxObject* fewer = NewObject("fewer");
    fill(fewer, 5);
    // Emptied but not destroyed, this object takes three new properties below, after another
    // object of its class has been filled.
    more->DestroyProperties();
    KVyxObject* again = NewObject("again");
    fill(again, 40);
    fill(more, 3);
    EXPECT_TRUE(holds(fewer, 5));
    EXPECT_TRUE(holds(again, 40));
    EXPECT_TRUE(holds(more, 3));
}

// The names stay on the object from round to round, so every lookup also competes with the shorter
// ones. After the last round there are 40 of them.
TEST_F(Properties, NamesOfEveryLengthAreToldApartByEachByte) {
    // Names of 1 to 20 bytes that differ from each other in their last byte only, or in its
    // case only: an exact lookup tells every one apart, a case-insensitive one only the former.
    for (std::size_t length = 1; length <= 20; ++length) {
        // One byte is left for the ending. At length 1 the stem is empty and the names are "x" and
        // "X"; at length 20 it is nineteen times "n".
        const std::string stem(length - 1, 'n');
        const std::string lower = stem + "x";
        const std::string upper = stem + "X";
        const std::string other = stem + "y";
        KVyxProperty a = KVyxProperty::Create(object, DTDouble, lower.c_str());
        KVyxProperty b = KVyxProperty::Create(object, DTDouble, upper.c_str());
        ASSERT_TRUE(a.IsValid() && b.IsValid()) << length;
        EXPECT_EQ(object->FindProperty(lower.c_str()), a) << length;
        EXPECT_EQ(object->FindProperty(upper.c_str()), b) << length;
        EXPECT_FALSE(object->FindProperty(other.c_str()).IsValid()) << length;
        // The text is exactly the second property's name, yet without case both match and the one
        // created first is the answer.
        EXPECT_EQ(object->FindProperty(upper.c_str(), false), a) << length;
        EXPECT_FALSE(object->FindProperty(other.c_str(), false).IsValid()) << length;
        // This text is one byte longer than the round's names. It matches no name of the next
        // length either, since those have "n" where this one has its first "x".
        EXPECT_FALSE(object->FindProperty((stem + "xx").c_str(), false).IsValid()) << length;
    }
}

// The objects share a beginning and then differ: the first goes alpha, beta, epsilon; the second
// alpha, beta, delta; the third alpha, gamma, delta, beta. The additions are interleaved so that
// each split happens while the others are still growing.
TEST_F(Properties, ObjectsOfOneClassThatPartWaysKeepTheirOwnNames) {
    // Objects of one class that add the same names, then each names of its own, interleaved,
    // and one that copies a name from a sibling: every object walks exactly its own names.
    auto names = [](const KVyxObject* target) {
        // Walks the table instead of looking names up, so a foreign name, a missing one or a
        // changed order all alter the joined text.
        std::string seen;
        for (KVyxProperty p = target->GetFirstProperty(); p.IsValid(); p = target->GetNextProperty(p))
            seen += p.GetHierarchicalName().String() + ";";
        return seen;
    };
    auto add = [](KVyxObject* target, const char* name) {
        return KVyxProperty::Create(target, DTDouble, name).IsValid();
    };
    ASSERT_TRUE(add(object, "alpha") && add(object, "beta"));
    KVyxObject* second = NewObject("second");
    KVyxObject* third = NewObject("third");
    ASSERT_TRUE(add(second, "alpha") && add(third, "alpha"));
    // The view is taken before the objects part and compared afterwards. The name's text must stay
    // where it is while siblings add names of their own.
    const std::string_view alpha = second->FindProperty("alpha").GetNameView();
    ASSERT_TRUE(add(third, "gamma"));
    ASSERT_TRUE(add(second, "beta") && add(second, "delta"));
    ASSERT_TRUE(add(object, "epsilon"));
    EXPECT_EQ(alpha, "alpha") << "a view into a shared name outlives a sibling's parting";
    // This overload copies a property from another object. The name "delta" then sits third on the
    // third object, though it came from the second one's table.
    KVyxProperty copied = KVyxProperty::Create(third, second->FindProperty("delta"));
    ASSERT_TRUE(copied.IsValid());
    ASSERT_TRUE(add(third, "beta"));

    EXPECT_EQ(names(object), "alpha;beta;epsilon;");
    EXPECT_EQ(names(second), "alpha;beta;delta;");
    EXPECT_EQ(names(third), "alpha;gamma;delta;beta;");
    EXPECT_FALSE(third->FindProperty("epsilon").IsValid());
    EXPECT_TRUE(third->FindProperty("GAMMA", false).IsValid());
    // The object that first added the common names goes away before a fourth one starts with
    // "alpha". The second object's walk is checked after that, because its names must not depend
    // on the first one living on.
    object->Destroy();
    KVyxObject* fourth = NewObject("fourth");
    ASSERT_TRUE(add(fourth, "alpha") && add(fourth, "zeta"));
    EXPECT_EQ(names(fourth), "alpha;zeta;");
    EXPECT_EQ(names(second), "alpha;beta;delta;");
}

// The first object has p0 to p5, and the later ones take only the first 3, 2 and 1 of these names.
// A lookup for p4 on any of those three must fail until the object creates it itself.
TEST_F(Properties, ObjectsOfOneClassFindOnlyTheirOwnPropertiesWhateverTheOthersDo) {
    // Objects that add the first names of the one made before them, then change: the one
    // before adds and destroys names after them, a later one destroys one of its own, another
    // parts ways. Each finds exactly its own names, exactly and case-insensitively, and may
    // create the names only the others have.
    const std::vector<std::string> all = {"p0", "p1", "p2", "p3", "p4", "p5"};
    auto fill = [&all](KVyxObject* target, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            KVyxProperty::Create(target, DTDouble, all[i].c_str());
    };
    // Asks for every name both exactly and with a capital "P", and requires the two answers to
    // agree. It uses EXPECT because the ASSERT macros return without a value, which a lambda
    // returning a string does not allow.
    auto finds = [&all](const KVyxObject* target) {
        std::string seen;
        for (const std::string& name : all) {
            const bool exact = target->FindProperty(name.c_str()).IsValid();
            const std::string upper = "P" + name.substr(1);
            EXPECT_EQ(target->FindProperty(upper.c_str(), false).IsValid(), exact) << name;
            if (exact) seen += name + ";";
        }
        return seen;
    };
    fill(object, 6);
    KVyxObject* prefix = NewObject("prefix");
    fill(prefix, 3);
    KVyxObject* shorter = NewObject("shorter");
    fill(shorter, 2);
    KVyxObject* parted = NewObject("parted");
    fill(parted, 1);
    // With "p0" and then "own", this object leaves the common sequence at its second name, while
    // the two before it only stop early.
    ASSERT_TRUE(KVyxProperty::Create(parted, DTDouble, "own").IsValid());

    EXPECT_EQ(finds(prefix), "p0;p1;p2;");
    EXPECT_EQ(finds(shorter), "p0;p1;");
    EXPECT_EQ(finds(parted), "p0;");
    EXPECT_TRUE(parted->FindProperty("own").IsValid());

    // The first one changes after the others took up its names.
    EXPECT_TRUE(object->FindProperty("p1").Destroy());
    ASSERT_TRUE(KVyxProperty::Create(object, DTDouble, "late").IsValid());
    EXPECT_EQ(finds(object), "p0;p2;p3;p4;p5;");
    EXPECT_FALSE(prefix->FindProperty("late").IsValid());
    EXPECT_EQ(finds(prefix), "p0;p1;p2;");

    // A later one destroys one of its own, and creates a name only the first one had.
    EXPECT_TRUE(shorter->FindProperty("p0").Destroy());
    EXPECT_EQ(finds(shorter), "p1;");
    // Starts as true, so the call has to report that p4 was not there. The name is known from the
    // first object's table, but that must not count as a duplicate here.
    bool found = true;
    KVyxProperty p4 = KVyxProperty::Create(prefix, DTDouble, "p4", "", true, &found);
    ASSERT_TRUE(p4.IsValid());
    EXPECT_FALSE(found) << "a name the object followed has but this one has not is free";
    EXPECT_EQ(finds(prefix), "p0;p1;p2;p4;");
    EXPECT_EQ(prefix->FindProperty("p4"), p4);
    // Creating p4 on the prefix object must not bring p1 back on the first one or change its other
    // names.
    EXPECT_EQ(finds(object), "p0;p2;p3;p4;p5;");
}

// Vectors of four sizes are made in rotation while every third round destroys an older one. If two
// live values shared room, the seed written by one would overwrite the seed of the other.
TEST_F(Properties, VectorValuesKeepTheirOwnRoomThroughDestructionAndReuse) {
    // Vectors of every size created, some destroyed and others created in their place, again
    // and again: every live one reads back what was written into it.
    auto make = [this](const char* name, const KVyxDataType& type, double seed) {
        KVyxProperty property = KVyxProperty::Create(object, type, name);
        // The first row holds the seed and the three numbers after it, and the second row starts
        // with the seed plus four. Smaller vectors are written from the front of the first row, so
        // every kind can be recognised by its first number.
        const vyxDouble44 value(vyxDouble4(seed, seed + 1, seed + 2, seed + 3),
                                vyxDouble4(seed + 4, 0, 0, 0), vyxDouble4(), vyxDouble4());
        switch (type.GetType()) {
            case eVyxDouble2: property.Set(&value[0], eVyxDouble2); break;
            case eVyxDouble3: property.Set(&value[0], eVyxDouble3); break;
            case eVyxDouble4: property.Set(&value[0], eVyxDouble4); break;
            default: property.Set(&value, eVyxDouble4x4); break;
        }
        return property;
    };
    // Reads any of the vectors as four components. An unreadable value gives -1, which no round
    // uses as a seed.
    auto first = [](const KVyxProperty& property) {
        vyxDouble4 read;
        return property.Get(&read, eVyxDouble4) ? read[0] : -1.0;
    };
    const KVyxDataType types[] = {DTDouble2, DTColor3, DTColor4, DTDouble44};
    std::vector<std::pair<KVyxProperty, double>> live;
    // Round 2 destroys round 0, round 5 destroys round 3, and so on up to round 47, which destroys
    // round 45. Of the 50 properties 34 are left, spread among the rooms of the destroyed ones.
    for (int round = 0; round < 50; ++round) {
        const std::string name = "v" + std::to_string(round);
        live.emplace_back(make(name.c_str(), types[round % 4], round), round);
        if (round % 3 == 2) {  // the one made two rounds ago goes
            // Destroy must come before the erase, since the list holds the handle that the call is
            // made through. Erasing a handle alone would leave the property on the object.
            ASSERT_TRUE(live[live.size() - 3].first.Destroy());
            live.erase(live.end() - 3);
        }
    }
    for (const auto& entry : live) {
        // A matrix is checked in its second row as well, so that damage past the first four
        // numbers shows. The one from round 7 must read 7 and 11.
        if (entry.first.GetPropertyDataType() == DTDouble44) {
            vyxDouble44 read;
            ASSERT_TRUE(entry.first.Get(&read, eVyxDouble4x4));
            EXPECT_EQ(read[0][0], entry.second);
            EXPECT_EQ(read[1][0], entry.second + 4);
        } else {
            EXPECT_EQ(first(entry.first), entry.second) << entry.first.GetName().Buffer();
        }
    }
    object->DestroyProperties();
    // After the whole table is emptied, a new vector must again get room of its own and keep the 7
    // written into it.
    EXPECT_EQ(first(make("again", DTColor3, 7)), 7.0);
}

TEST_F(Properties, TextsDistancesAndUriListsShareRoomWithVectorsThroughDestructionAndReuse) {
    // Texts (short and long), distances, URI lists and vectors of the same room size made, some
    // destroyed
    // and others made in their room: every live one reads back its own value, and a new one
    // starts from its default, not from what lay in the room before.
    const std::string longText(100, 'x');
    std::vector<std::pair<KVyxProperty, int>> live;
    // Even rounds give one hundred "x" and the round number, odd rounds "t" and the number:
    // text(4) has 101 characters and text(3) is "t3". The number makes each round's text
    // different.
    auto text = [&](int round) { return (round % 2 == 0 ? longText : "t") + std::to_string(round); };
    // Each list has two entries, the first one depending on the round. Comparing whole lists
    // therefore also covers the second entry, which a read as a string would not show.
    auto uris = [&](int round) {
        vyxURI list;
        list.AddURI(KString(text(round).c_str()));
        list.AddURI(KString("file:///second"));
        return list;
    };
    for (int round = 0; round < 40; ++round) {
        const std::string name = "p" + std::to_string(round);
        KVyxProperty property;
        switch (round % 4) {
            case 0: {
                property = KVyxProperty::Create(object, DTString, name.c_str());
                // Filled beforehand so that the read has to replace it. The URI list and the
                // vector below are checked in the same way, each before its first Set, because
                // their room may have held another kind of value.
                KString fresh("unread");
                ASSERT_TRUE(property.Get(&fresh, eVyxString));
                EXPECT_EQ(fresh, "") << name;
                const KString value(text(round).c_str());
                ASSERT_TRUE(property.Set(&value, eVyxString));
                break;
            }
            case 1: {
                property = KVyxProperty::Create(object, DTDistance, name.c_str());
                // The unit is a text of 105 characters, so this value carries a long text besides
                // its number.
                const vyxDistance value(round, (longText + "units").c_str());
                ASSERT_TRUE(property.Set(&value, eVyxDistance));
                break;
            }
            case 3: {
                property = KVyxProperty::Create(object, DTXRefUri, name.c_str());
                vyxURI fresh("unread");
                ASSERT_TRUE(property.Get(&fresh, eVyxURI));
                EXPECT_TRUE(fresh.IsEmpty()) << name;
                const vyxURI value = uris(round);
                ASSERT_TRUE(property.Set(&value, eVyxURI));
                break;
            }
            default: {
                property = KVyxProperty::Create(object, DTColor4, name.c_str());
                vyxDouble4 fresh(9, 9, 9, 9);
                ASSERT_TRUE(property.Get(&fresh, eVyxDouble4));
                EXPECT_EQ(fresh, vyxDouble4()) << name;
                const vyxDouble4 value(round, 0, 0, 1);
                ASSERT_TRUE(property.Set(&value, eVyxDouble4));
                break;
            }
        }
        live.emplace_back(property, round);
        if (round % 4 == 3) {  // the one made two rounds ago goes
            // In round 3 the list holds rounds 0 to 3, and index 1 is round 1. The entry third
            // from the end stays the one from two rounds earlier, because each removal is made
            // after the newest entry is appended.
            ASSERT_TRUE(live[live.size() - 3].first.Destroy());
            live.erase(live.end() - 3);
        }
    }
    // Finds each property afresh by name and ignoring case, not through the stored handle, so the
    // index is checked along with the value. A failed ASSERT leaves only this lambda, not the
    // test.
    auto check = [&](KVyxObject* owner) {
        for (const auto& entry : live) {
            const KVyxProperty property = owner->FindProperty(entry.first.GetName().Buffer(), false);
            ASSERT_TRUE(property.IsValid());
            const int round = entry.second;
            SCOPED_TRACE(round);
            if (round % 4 == 3) {
                vyxURI read;
                ASSERT_TRUE(property.Get(&read, eVyxURI));
                EXPECT_EQ(read, uris(round));
            } else if (round % 4 == 0) {
                KString read;
                ASSERT_TRUE(property.Get(&read, eVyxString));
                EXPECT_EQ(read, text(round).c_str());
            } else if (round % 4 == 1) {
                vyxDistance read;
                ASSERT_TRUE(property.Get(&read, eVyxDistance));
                EXPECT_EQ(read, vyxDistance(round, (longText + "units").c_str()));
            } else {
                vyxDouble4 read;
                ASSERT_TRUE(property.Get(&read, eVyxDouble4));
                EXPECT_EQ(read[0], round);
            }
        }
    };
    check(object);
    // Values of all these kinds must release what they own here, on an object whose table has seen
    // many destructions.
    object->DestroyProperties();

    // A copy of a whole table of such values outlives the original.
    KVyxObject* original = NewObject("original");
    const KString value(longText.c_str());
    KVyxProperty::Create(original, DTString, "text").Set(&value, eVyxString);
    const vyxDistance length(2.5, "cm");
    KVyxProperty::Create(original, DTDistance, "length").Set(&length, eVyxDistance);
    const vyxURI list = uris(1);
    KVyxProperty::Create(original, DTXRefUri, "uris").Set(&list, eVyxURI);
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*original));
    // The original goes before anything is read from the copy. The comparisons below use the local
    // values, so they hold only if the copy has its own text, unit and list.
    original->Destroy();
    KString readText;
    ASSERT_TRUE(copy->FindProperty("text", false).Get(&readText, eVyxString));
    EXPECT_EQ(readText, value);
    vyxDistance readLength;
    ASSERT_TRUE(copy->FindProperty("length", false).Get(&readLength, eVyxDistance));
    EXPECT_EQ(readLength, length);
    vyxURI readList;
    ASSERT_TRUE(copy->FindProperty("uris", false).Get(&readList, eVyxURI));
    EXPECT_EQ(readList, list);
}

// The order is that of creation over all levels, not depth first: "child" belongs to "a" but comes
// after "b", which was made before it.
TEST_F(Properties, WalkVisitsEveryPropertyInCreationOrder) {
    KVyxProperty a = KVyxProperty::Create(object, DTCompound, "a");
    KVyxProperty b = KVyxProperty::Create(object, DTDouble, "b");
    KVyxProperty child = KVyxProperty::Create(a, DTDouble, "child");
    std::string seen;
    for (KVyxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        seen += p.GetHierarchicalName().String() + ";";
    }
    EXPECT_EQ(seen, "a;b;a|child;");
    // All at once, appended after what the list holds; a destroyed property is left out.
    KVyxProperty d = KVyxProperty::Create(object, DTBool, "d");
    EXPECT_TRUE(b.Destroy());
    // The list already holds an entry, so an AppendProperties that cleared or overwrote it would
    // lose the root at the front.
    std::vector<KVyxProperty> all{object->RootProperty};
    object->AppendProperties(all);
    const std::vector<KVyxProperty> expected{object->RootProperty, a, child, d};
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(d.Destroy());
    // Only "a" is destroyed here, yet its child goes too, so nothing is left to append afterwards.
    EXPECT_TRUE(a.Destroy());
    all.clear();
    object->AppendProperties(all);
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(child.IsValid()) << "children go with their parent";
    EXPECT_FALSE(object->GetFirstProperty().IsValid());
    EXPECT_FALSE(object->RootProperty.Destroy());
    // The handle belongs to a property of the first object that is already destroyed, so the walk
    // on another object has no place to go on from.
    EXPECT_FALSE(NewObject("other")->GetNextProperty(a).IsValid());
}

// Type codes: numeric codes convert, 13 to 15 convert among each other, string and URI convert
// into each other, everything else fails without touching the output.
TEST_F(Properties, GetAndSetConvertAmongCompatibleCodes) {
    // The property stores a float, while the reads below ask for an integer, a boolean, a distance
    // and a string. 2.75 has an exact float form, so the comparisons need no tolerance.
    KVyxProperty number = KVyxProperty::Create(object, DTFloat, "number");
    const double written = 2.75;
    ASSERT_TRUE(number.Set(&written, 12));
    int asInt = 0;
    EXPECT_TRUE(number.Get(&asInt, eVyxInt));
    // The fraction is cut off, not rounded: 2.75 gives 2, where rounding would give 3.
    EXPECT_EQ(asInt, 2);
    bool asBool = false;
    EXPECT_TRUE(number.Get(&asBool, eVyxBool));
    EXPECT_TRUE(asBool);
    // The number replaces only the amount. The output's unit "cm" is an input in this sense, so a
    // caller must set it before the read.
    vyxDistance distance(0.0, "cm");
    EXPECT_TRUE(number.Get(&distance, eVyxDistance));
    EXPECT_EQ(distance, vyxDistance(2.75, "cm")) << "a number read as a distance keeps the unit";
    // A text and a number do not convert into each other, and the refused read must leave the
    // caller's string as it was.
    KString text("untouched");
    EXPECT_FALSE(number.Get(&text, eVyxString));
    EXPECT_EQ(text, "untouched");
    const double huge = 1e300;
    EXPECT_TRUE(number.Set(&huge, eVyxDouble));
    EXPECT_TRUE(number.Get(&asInt, eVyxInt));
    EXPECT_EQ(asInt, 2147483647) << "out-of-range values clamp";

    KVyxProperty color = KVyxProperty::Create(object, DTColor4, "color");
    const KVyxColor red(1.0, 0.0, 0.0, 0.5);
    ASSERT_TRUE(color.Set(&red, eVyxDouble4));
    const vyxDouble3 green(0.0, 1.0, 0.0);
    // Three components are written into a property of four. The colour goes from red to green and
    // the 0.5 from the earlier write must remain in fourth place.
    ASSERT_TRUE(color.Set(&green, eVyxDouble3));
    KVyxColor read;
    ASSERT_TRUE(color.Get(&read, eVyxDouble4));
    EXPECT_EQ(read, KVyxColor(0.0, 1.0, 0.0, 0.5)) << "fewer components keep the rest";
    vyxDouble2 pair(9.0, 9.0);
    KVyxProperty two = KVyxProperty::Create(object, DTDouble2, "two");
    two.Set(&pair, eVyxDouble2);
    // Starts with fives so that the two zeros prove the read wrote all four components, not just
    // the two that the property has.
    vyxDouble4 widened(5, 5, 5, 5);
    ASSERT_TRUE(two.Get(&widened, eVyxDouble4));
    EXPECT_EQ(widened, vyxDouble4(9, 9, 0, 0)) << "missing components read as zero";
    EXPECT_FALSE(color.Set(&written, eVyxDouble));

    KVyxProperty uri = KVyxProperty::Create(object, DTXRefUri, "uri");
    const KString path("file:///lib/Materials/wood.png");
    ASSERT_TRUE(uri.Set(&path, eVyxString));
    vyxURI asUri;
    ASSERT_TRUE(uri.Get(&asUri, 24));
    EXPECT_EQ(asUri.GetCount(), 1);
    EXPECT_EQ(asUri.ConvertToFileName(), "/lib/Materials/wood.png");
    KString asText;
    EXPECT_TRUE(uri.Get(&asText, eVyxString));
    EXPECT_EQ(asText, path);

    KVyxProperty list = KVyxProperty::Create(object, DTStringList, "list");
    vyxStringList strings;
    strings.Add("one");
    EXPECT_TRUE(list.Set(&strings, eVyxStringList));
    // A single string is not taken as a list with one entry, unlike with URI lists above.
    EXPECT_FALSE(list.Set(&path, eVyxString));
    KVyxProperty compound = KVyxProperty::Create(object, DTCompound, "compound");
    KVyxProperty reference = KVyxProperty::Create(object, DTReference, "reference");
    // Compound and reference properties hold nothing that a number could be written into or read
    // from, so both calls report failure.
    EXPECT_FALSE(compound.Set(&written, eVyxDouble));
    EXPECT_FALSE(reference.Get(&asInt, eVyxInt));
    EXPECT_FALSE(number.Set(nullptr, eVyxDouble));
    EXPECT_FALSE(number.Set(&written, 26)) << "a code without a value";
    EXPECT_FALSE(number.Set(&written, 999));
}

// Names and URI texts read into the caller's string, or where the property keeps them, give what
// the copying reads give, and leave nothing behind from an earlier, longer text.
TEST_F(Properties, NamesAndUrisReadWithoutACopyMatchTheCopies) {
    // This name has 32 characters. It is read first and again at the end of the loop, after
    // handles with shorter names and handles without a live property.
    KVyxProperty top = KVyxProperty::Create(object, DTDouble, "a_top_level_name_past_small_room");
    KVyxProperty group = KVyxProperty::Create(object, DTCompound, "Group");
    KVyxProperty leaf = KVyxProperty::Create(group, DTDouble, "leaf");
    leaf.SetArraySize(2, false);
    KVyxProperty gone = KVyxProperty::Create(object, DTDouble, "gone");
    gone.Destroy();
    // The one string serves every read in the loop. Each result must match the copying call, so a
    // shorter name may not keep the tail of the text read before it.
    KString name("left over from before, longer than any name read into it");
    for (const KVyxProperty& property :
         {top, group, leaf, leaf.GetArrayItem(1), object->RootProperty, gone, KVyxProperty(), top}) {
        property.GetHierarchicalName(name);
        EXPECT_EQ(name, property.GetHierarchicalName());
    }
    EXPECT_EQ(name, "a_top_level_name_past_small_room");
    KString assigned("x");
    // Only the first three of the six characters are taken, so the length decides, not the
    // terminator. A null pointer gives an empty string even when a length comes with it.
    assigned.Assign("abcdef", 3);
    EXPECT_EQ(assigned, "abc");
    assigned.Assign(nullptr, 5);
    EXPECT_TRUE(assigned.IsEmpty());

    KVyxProperty uri = KVyxProperty::Create(object, DTXRefUri, "uri");
    // A new URI property already has a stored list with no entries. The -1 stands for a null
    // pointer, so that case fails the comparison and is not dereferenced.
    EXPECT_EQ(uri.GetURIValue() == nullptr ? -1 : uri.GetURIValue()->GetCount(), 0);
    vyxURI two("file:///lib/first/texture/past/the/small/room.png");
    two.AddURI("second");
    ASSERT_TRUE(uri.Set(&two, eVyxURI));
    // This points at the list inside the property, not at a copy, so it is used here before the
    // property is written again.
    const vyxURI* stored = uri.GetURIValue();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, two);
    ASSERT_NE(stored->GetURIText(1), nullptr);
    EXPECT_EQ(*stored->GetURIText(1), "second");
    // With two entries the valid indices are 0 and 1. The next index and a negative one give null.
    EXPECT_EQ(stored->GetURIText(2), nullptr);
    EXPECT_EQ(stored->GetURIText(-1), nullptr);
    KString first("a longer text than the first URI, which it must not keep a tail of at all");
    // Reading a list of two as a string gives its first entry only.
    ASSERT_TRUE(uri.Get(&first, eVyxString));
    EXPECT_EQ(first, two.GetURI(0));
    const KString none;
    ASSERT_TRUE(uri.Set(&none, eVyxString));
    ASSERT_TRUE(uri.Get(&first, eVyxString));
    EXPECT_TRUE(first.IsEmpty()) << "an empty list reads as the empty string";
    KVyxProperty text = KVyxProperty::Create(object, DTString, "text");
    EXPECT_EQ(text.GetURIValue(), nullptr) << "a string is no stored URI list";
    EXPECT_EQ(top.GetURIValue(), nullptr);
    EXPECT_EQ(gone.GetURIValue(), nullptr);
    EXPECT_EQ(KVyxProperty().GetURIValue(), nullptr);
}

// Values of a property's own type, and integers into enumerations and back, are stored as they
// are; an equal value is not written again.
TEST_F(Properties, OwnTypeAndIntegerEnumerationValuesKeepTheirBits) {
    // An enumeration and an integer property take each other's codes. The rows use both ends of
    // the integer range and -1, where a narrowing or a change of sign would alter the value.
    KVyxProperty finish = KVyxProperty::Create(object, DTEnum, "finish");
    KVyxProperty samples = KVyxProperty::Create(object, DTInteger, "samples");
    struct Case {
        KVyxProperty* property;
        EVyxType writeAs;
        EVyxType readAs;
        int value;
    };
    // The smallest integer is spelled -2147483647 - 1 because 2147483648 does not fit an int, so
    // its negation could not be written as an int directly.
    const Case cases[] = {
        {&finish, eVyxInt, eVyxEnum, -2147483647 - 1}, {&finish, eVyxInt, eVyxInt, 2147483647},
        {&finish, eVyxEnum, eVyxInt, -1},              {&samples, eVyxEnum, eVyxInt, 7},
        {&samples, eVyxInt, eVyxEnum, -2147483647 - 1}, {&samples, eVyxInt, eVyxInt, 12},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.property->Set(&c.value, c.writeAs)) << c.value;
        int read = 0;
        ASSERT_TRUE(c.property->Get(&read, c.readAs));
        EXPECT_EQ(read, c.value);
        // A double holds every 32-bit integer exactly, so this read can be compared without a
        // tolerance.
        double asDouble = 0.0;
        ASSERT_TRUE(c.property->Get(&asDouble, eVyxDouble));
        EXPECT_EQ(asDouble, static_cast<double>(c.value));
        const unsigned long long before = object->GetUpdateId();
        // Writes the stored number once more under the other of the two codes. The update id must
        // stay, which shows that the comparison looks at the value and not at the code it came
        // with.
        ASSERT_TRUE(c.property->Set(&c.value, c.writeAs == eVyxInt ? eVyxEnum : eVyxInt));
        EXPECT_EQ(object->GetUpdateId(), before) << "the same value, written as the other code";
    }

    KVyxProperty cull = KVyxProperty::Create(object, DTBool, "cull");
    // A plain byte is used because a bool cannot validly hold 2. It is stored as 1, so the later
    // write of true counts as equal and leaves the update id alone.
    const unsigned char two = 2;
    ASSERT_TRUE(cull.Set(&two, eVyxBool)) << "any non-zero byte is true";
    unsigned char stored = 0xFF;
    ASSERT_TRUE(cull.Get(&stored, eVyxBool));
    EXPECT_EQ(stored, 1) << "a boolean is kept as 1";
    const unsigned long long before = object->GetUpdateId();
    const bool yes = true;
    ASSERT_TRUE(cull.Set(&yes, eVyxBool));
    EXPECT_EQ(object->GetUpdateId(), before);
    const bool no = false;
    ASSERT_TRUE(cull.Set(&no, eVyxBool));
    EXPECT_GT(object->GetUpdateId(), before);
}

// The rows build on each other, since each is compared with what the row before left in the same
// property. NaN after NaN is still a change, and negative zero after negative zero is not.
TEST_F(Properties, ScalarsOfTheirOwnTypeCountAChangeOnlyWhenTheValueDiffers) {
    // Equality as the values compare: a NaN always differs, a zero of the other sign does not
    // (and stays as it was unless the comparison is skipped).
    KVyxProperty weight = KVyxProperty::Create(object, DTDouble, "weight");
    KVyxProperty scale = KVyxProperty::Create(object, DTFloat, "scale");
    const double nan = std::nan("");
    const float nanFloat = std::nanf("");
    const double negativeZero = -0.0;
    const float negativeZeroFloat = -0.0f;
    // The value is an untyped pointer so that one table can hold doubles and floats; the type
    // field must match what it points at.
    struct Case {
        KVyxProperty* property;
        const void* value;
        EVyxType type;
        bool check;
        bool changes;
        bool readsNegative;  // the value read back has its sign bit set
    };
    const Case cases[] = {
        {&weight, &nan, eVyxDouble, true, true, false},
        {&weight, &nan, eVyxDouble, true, true, false},
        {&weight, &negativeZero, eVyxDouble, true, true, true},
        {&weight, &negativeZero, eVyxDouble, true, false, true},
        {&scale, &nanFloat, eVyxFloat, true, true, false},
        {&scale, &nanFloat, eVyxFloat, true, true, false},
        {&scale, &negativeZeroFloat, eVyxFloat, true, true, true},
        {&scale, &negativeZeroFloat, eVyxFloat, false, true, true},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        const unsigned long long before = object->GetUpdateId();
        // The third argument asks for the comparison. Only the last row turns it off, and there an
        // equal negative zero still counts as a change.
        ASSERT_TRUE(c.property->Set(c.value, c.type, c.check)) << i;
        EXPECT_EQ(object->GetUpdateId() != before, c.changes) << i;
        double read = 1.0;
        ASSERT_TRUE(c.property->Get(&read, eVyxDouble)) << i;
        // NaN rows are left out because only the sign of the zeros matters here. Comparing with ==
        // could not tell -0.0 from 0.0, so the sign bit is read.
        if (!std::isnan(read)) {
            EXPECT_EQ(std::signbit(read), c.readsNegative) << i;
        }
    }
    const double zero = 0.0;
    // The stored value is -0.0 and compares equal to 0.0, so with the check on the write succeeds
    // without storing anything.
    ASSERT_TRUE(weight.Set(&zero, eVyxDouble, true));
    double read = 1.0;
    ASSERT_TRUE(weight.Get(&read, eVyxDouble));
    EXPECT_TRUE(std::signbit(read)) << "an equal zero leaves the stored one as it was";
}

// The other property's value is converted to the type of the one called on. 0.5 is exact as float
// and as double, so the two compare equal after the copy.
TEST_F(Properties, CompareAndCopyConvertTheOthersValue) {
    KVyxObject* other = NewObject("other");
    KVyxProperty legacy = KVyxProperty::Create(other, DTFloat, "legacy");
    KVyxProperty current = KVyxProperty::Create(object, DTDouble, "current");
    const float half = 0.5f;
    legacy.Set(&half, eVyxFloat);
    // The new double property has not been written yet, so it differs from 0.5. Without this check
    // the later match would not prove that CopyValue did anything.
    EXPECT_FALSE(current.CompareValue(legacy));
    const unsigned long long before = object->GetUpdateId();
    EXPECT_TRUE(current.CopyValue(legacy));
    EXPECT_TRUE(current.CompareValue(legacy));
    EXPECT_GT(object->GetUpdateId(), before);

    const unsigned long long afterCopy = object->GetUpdateId();
    const double same = 0.5;
    // With the check on, an equal value succeeds but leaves the update id alone. With it off, the
    // same value below counts as a write.
    EXPECT_TRUE(current.Set(&same, eVyxDouble, true));
    EXPECT_EQ(object->GetUpdateId(), afterCopy) << "an equal value is not written again";
    EXPECT_TRUE(current.Set(&same, eVyxDouble, false));
    EXPECT_GT(object->GetUpdateId(), afterCopy);

    KVyxProperty diffuse = KVyxProperty::Create(other, DTColor3, "Diffuse");
    KVyxProperty generic = KVyxProperty::Create(object, DTColor4, "generic_diffuse");
    const vyxDouble3 grey(0.5, 0.5, 0.5);
    diffuse.Set(&grey, eVyxDouble3);
    // Three components go into four, so grey arrives as 0.5, 0.5, 0.5 with 0.0 in the last place.
    EXPECT_TRUE(generic.CopyValue(diffuse));
    KVyxColor copied;
    generic.Get(&copied, eVyxDouble4);
    EXPECT_EQ(copied, KVyxColor(0.5, 0.5, 0.5, 0.0));

    KVyxProperty text = KVyxProperty::Create(object, DTString, "text");
    // There is no conversion between a text and a number. Comparing gives false and copying fails,
    // instead of either going through some text form.
    EXPECT_FALSE(text.CompareValue(legacy));
    EXPECT_FALSE(text.CopyValue(legacy));
    EXPECT_TRUE(KVyxProperty::Create(object, DTReference, "r1")
                    .CompareValue(KVyxProperty::Create(other, DTReference, "r2")));
    EXPECT_FALSE(current.CompareValue(KVyxProperty()));
    EXPECT_FALSE(KVyxProperty().CopyValue(current));
}

// An array grows, shrinks and refuses a negative size. Its items use the label of the property
// they belong to.
TEST_F(Properties, ArraysFlagsAndLabels) {
    KVyxProperty exclusion = KVyxProperty::Create(object, DTBool, "exclusionList", "Exclusions");
    EXPECT_EQ(exclusion.GetLabel(), "Exclusions");
    ASSERT_TRUE(exclusion.SetArraySize(3, true));
    const bool yes = true;
    ASSERT_TRUE(exclusion.GetArrayItem(2).Set(&yes, eVyxBool));
    // Shrinking from 3 to 1 removes the item that was set to true. Item 0 was not written, so it
    // must read false, and the handle for index 1 is invalid.
    ASSERT_TRUE(exclusion.SetArraySize(1, false));
    EXPECT_EQ(exclusion.GetArraySize(), 1);
    EXPECT_FALSE(exclusion.GetArrayItem(1).IsValid());
    KVyxProperty item = exclusion.GetArrayItem(0);
    bool value = true;
    ASSERT_TRUE(item.Get(&value, eVyxBool));
    EXPECT_FALSE(value);
    EXPECT_EQ(item.GetName(), "exclusionList[0]");
    EXPECT_FALSE(exclusion.SetArraySize(-1, false));

    // The label without a copy: an item reads its property's, a property without one has none.
    ASSERT_NE(exclusion.GetLabelText(), nullptr);
    EXPECT_EQ(*exclusion.GetLabelText(), "Exclusions");
    ASSERT_NE(item.GetLabelText(), nullptr);
    EXPECT_EQ(*item.GetLabelText(), "Exclusions");
    // The label text is fetched again after the change instead of reusing the earlier pointer,
    // which may point at the replaced text.
    ASSERT_TRUE(exclusion.SetLabel("Excluded"));
    EXPECT_EQ(*exclusion.GetLabelText(), "Excluded");
    KVyxProperty unlabelled = KVyxProperty::Create(object, DTBool, "unlabelled");
    EXPECT_EQ(unlabelled.GetLabelText(), nullptr);
    EXPECT_EQ(KVyxProperty().GetLabelText(), nullptr);
    unlabelled.Destroy();
    EXPECT_EQ(unlabelled.GetLabelText(), nullptr);

    // ModifyFlag sets or clears only the given bits. Setting 0x4000 and 0x2000 and then clearing
    // 0x2000 leaves 0x4000.
    EXPECT_TRUE(exclusion.ModifyFlag(0x4000, true));
    EXPECT_TRUE(exclusion.ModifyFlag(0x2000, true));
    EXPECT_TRUE(exclusion.ModifyFlag(0x2000, false));
    EXPECT_EQ(exclusion.GetFlags(), 0x4000u);
    EXPECT_TRUE(exclusion.SetCorvelPropFlags(0x405));
    EXPECT_EQ(exclusion.GetCorvelPropFlags(), 0x405u);
}

TEST_F(Properties, FlagsOfEveryWidthKeepEveryBitThroughCopiesAndDestruction) {
    // Flags and asset flags of 16 bits and of more, on properties, an array item and the root:
    // each reads back whole, by itself and in the facts, and a copy (by table, by property, by
    // clone) carries it; emptying the object keeps the root's.
    struct Case {
        const char* name;
        unsigned int flags;
        unsigned int assetFlags;
    };
    // The four rows cover each combination of flags and asset flags that fit in 16 bits or do not,
    // so a wide value on one side must not disturb a narrow one on the other.
    const Case cases[] = {{"narrow", 0x4000u, 0x405u},
                          {"wideFlags", 0x80000010u, 0x1u},
                          {"wideAssetFlags", 0x2u, 0xFFFF0000u},
                          {"bothWide", 0xFFFFFFFFu, 0x12345678u}};
    for (const Case& c : cases) {
        KVyxProperty p = KVyxProperty::Create(object, DTDouble, c.name);
        ASSERT_TRUE(p.ModifyFlag(c.flags, true) && p.SetCorvelPropFlags(c.assetFlags)) << c.name;
    }
    KVyxProperty list = KVyxProperty::Create(object, DTInteger, "list");
    ASSERT_TRUE(list.SetArraySize(2, false));
    // The flag is set through an item but lands on the property, which is why expectCases looks
    // for 0x10000 on "list" itself.
    ASSERT_TRUE(list.GetArrayItem(1).ModifyFlag(0x10000u, true));
    ASSERT_TRUE(object->RootProperty.SetCorvelPropFlags(0xABCD0001u));

    // Run on the original and on each kind of copy. The flags are read through the single getters,
    // through GetFlag with the whole mask and through GetFacts, so all these ways must agree.
    auto expectCases = [&cases](const KVyxObject* target, const char* where) {
        for (const Case& c : cases) {
            const KVyxProperty p = target->FindProperty(c.name);
            EXPECT_EQ(p.GetFlags(), c.flags) << where << " " << c.name;
            EXPECT_EQ(p.GetCorvelPropFlags(), c.assetFlags) << where << " " << c.name;
            EXPECT_TRUE(p.GetFlag(c.flags)) << where << " " << c.name;
            EXPECT_FALSE(p.HasNoLabelFlagsOrArray()) << where << " " << c.name;
            KVyxPropertyFacts facts;
            ASSERT_TRUE(p.GetFacts(facts)) << where << " " << c.name;
            EXPECT_EQ(facts.flags, c.flags) << where << " " << c.name;
            EXPECT_EQ(facts.assetFlags, c.assetFlags) << where << " " << c.name;
        }
        EXPECT_EQ(target->FindProperty("list").GetFlags(), 0x10000u) << where << ": an item's are its property's";
    };
    expectCases(object, "original");

    KVyxObject* table = NewObject("table");
    ASSERT_TRUE(table->CopyPropertyTableFrom(*object));
    expectCases(table, "table copy");
    KVyxObject* byProperty = NewObject("byProperty");
    for (KVyxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        ASSERT_TRUE(KVyxProperty::Create(byProperty, p).IsValid());
    expectCases(byProperty, "property copies");
    KVyxObject* clone = object->Clone();
    ASSERT_NE(clone, nullptr);
    expectCases(clone, "clone");
    // The original's root was given 0xABCD0001 above. A table copy carries the properties' flags
    // but not those of the root.
    EXPECT_EQ(table->RootProperty.GetCorvelPropFlags(), 0u) << "the root's stay its object's";

    // Narrowed again, the flags read back as set; a destroyed property leaves nothing behind.
    KVyxProperty both = object->FindProperty("bothWide");
    // Clearing the upper half of 0xFFFFFFFF leaves 0xFFFF. SetCorvelPropFlags replaces the whole
    // value instead, so 0x12345678 becomes 7 with no old bits left.
    ASSERT_TRUE(both.ModifyFlag(0xFFFF0000u, false) && both.SetCorvelPropFlags(0x7u));
    EXPECT_EQ(both.GetFlags(), 0xFFFFu);
    EXPECT_EQ(both.GetCorvelPropFlags(), 0x7u);
    EXPECT_TRUE(object->FindProperty("wideFlags").Destroy());
    // Takes the name of a property that had wide flags and was just destroyed. It must start from
    // zero and not pick up what was kept for the old one.
    KVyxProperty fresh = KVyxProperty::Create(object, DTDouble, "wideFlags");
    EXPECT_EQ(fresh.GetFlags(), 0u);
    EXPECT_EQ(fresh.GetCorvelPropFlags(), 0u);
    object->DestroyProperties();
    // DestroyProperties clears the properties but not the root, whose wide asset flags must read
    // back whole.
    EXPECT_EQ(object->RootProperty.GetCorvelPropFlags(), 0xABCD0001u);
    KVyxProperty later = KVyxProperty::Create(object, DTDouble, "bothWide");
    EXPECT_EQ(later.GetFlags(), 0u);
    EXPECT_EQ(later.GetCorvelPropFlags(), 0u);
    EXPECT_TRUE(later.HasNoLabelFlagsOrArray());
}

TEST_F(Properties, HaveNoLabelFlagsOrArrayExactlyWhenEachGetterSaysSo) {
    KVyxProperty p = KVyxProperty::Create(object, DTFloat, "p");
    // Recomputes the answer from the separate getters, to compare with the combined call. The
    // label counts as missing both when there is no text and when the text is empty.
    const auto each = [](const KVyxProperty& q) {
        const std::string* label = q.GetLabelText();
        return (label == nullptr || label->empty()) && q.GetFlags() == 0 &&
               q.GetCorvelPropFlags() == 0 && q.GetArraySize() == 0 && !q.IsVariableArray();
    };
    struct Step {
        const char* what;
        void (*apply)(KVyxProperty&);
        bool bare;
    };
    // The steps run on one property and build on each other, so their order matters: each group
    // sets something and ends by clearing it. Emptying a variable array must also drop its
    // variable mark, or the last step would not be bare.
    const Step steps[] = {
        {"fresh", [](KVyxProperty&) {}, true},
        {"labelled", [](KVyxProperty& q) { q.SetLabel("Label"); }, false},
        {"label cleared", [](KVyxProperty& q) { q.SetLabel(""); }, true},
        {"flagged", [](KVyxProperty& q) { q.ModifyFlag(0x10, true); }, false},
        {"flag cleared", [](KVyxProperty& q) { q.ModifyFlag(~0U, false); }, true},
        {"flag past 16 bits", [](KVyxProperty& q) { q.ModifyFlag(0x10000, true); }, false},
        {"wide flag cleared", [](KVyxProperty& q) { q.ModifyFlag(~0U, false); }, true},
        {"asset flags", [](KVyxProperty& q) { q.SetCorvelPropFlags(0x405); }, false},
        {"asset flags past 16 bits", [](KVyxProperty& q) { q.SetCorvelPropFlags(0x20000); }, false},
        {"asset flags cleared", [](KVyxProperty& q) { q.SetCorvelPropFlags(0); }, true},
        {"fixed array", [](KVyxProperty& q) { q.SetArraySize(2, false); }, false},
        {"array emptied", [](KVyxProperty& q) { q.SetArraySize(0, false); }, true},
        {"variable array", [](KVyxProperty& q) { q.SetArraySize(1, true); }, false},
        {"variable array emptied", [](KVyxProperty& q) { q.SetArraySize(0, true); }, true},
    };
    for (const Step& step : steps) {
        step.apply(p);
        EXPECT_EQ(p.HasNoLabelFlagsOrArray(), step.bare) << step.what;
        EXPECT_EQ(p.HasNoLabelFlagsOrArray(), each(p)) << step.what;
        std::string_view name;
        bool topLevel = false;
        KVyxDataType type;
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // it fails the check.
        bool plain = !step.bare;
        ASSERT_TRUE(p.GetListedFacts(name, topLevel, type, plain)) << step.what;
        EXPECT_EQ(plain, step.bare) << step.what;
    }

    // An array item reads its property's label and flags but holds no array of its own.
    ASSERT_TRUE(p.SetArraySize(1, false));
    // The array makes the property itself no longer bare, but an item has no array, so the item
    // still is. The label set next is read through the item and changes that.
    const KVyxProperty item = p.GetArrayItem(0);
    EXPECT_TRUE(item.HasNoLabelFlagsOrArray());
    p.SetLabel("Label");
    EXPECT_FALSE(item.HasNoLabelFlagsOrArray());
    EXPECT_EQ(item.HasNoLabelFlagsOrArray(), each(item));
    EXPECT_TRUE(object->RootProperty.HasNoLabelFlagsOrArray());
    EXPECT_TRUE(KVyxProperty().HasNoLabelFlagsOrArray());
    p.Destroy();
    EXPECT_TRUE(p.HasNoLabelFlagsOrArray());
}

TEST_F(Properties, HaveAParentPropertyExactlyWhenGetParentGivesOne) {
    KVyxProperty top = KVyxProperty::Create(object, DTColor3, "top");
    KVyxProperty child = KVyxProperty::Create(top, DTBool, "child");
    ASSERT_TRUE(top.SetArraySize(1, false));
    KVyxProperty gone = KVyxProperty::Create(top, DTBool, "gone");
    gone.Destroy();
    // GetParent gives a valid handle for a child and for an array item, and an invalid one for a
    // root, a top-level property, a destroyed child and an empty handle. The short call must agree
    // in every row.
    const struct {
        const char* what;
        KVyxProperty property;
        bool hasParent;
    } cases[] = {{"root", object->RootProperty, false}, {"top level", top, false},
                 {"child", child, true},                {"array item", top.GetArrayItem(0), true},
                 {"destroyed", gone, false},            {"invalid", KVyxProperty(), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.property.HasParentProperty(), c.hasParent) << c.what;
        EXPECT_EQ(c.property.HasParentProperty(), c.property.GetParent().IsValid()) << c.what;
    }
}

// GetListedFacts gives in one call what the single calls give on the same handle, and nothing
// for a root, an array item or a handle on nothing.
TEST_F(Properties, ListedFactsAreWhatTheSingleCallsGive) {
    KVyxProperty top = KVyxProperty::Create(object, DTColor3, "top");
    KVyxProperty child = KVyxProperty::Create(top, DTBool, "child");
    child.SetLabel("Child");
    KVyxProperty flagged = KVyxProperty::Create(object, DTDouble, "flagged");
    flagged.ModifyFlag(0x1, true);
    ASSERT_TRUE(top.SetArraySize(1, false));
    KVyxProperty gone = KVyxProperty::Create(top, DTBool, "gone");
    gone.Destroy();
    // Each of the three has something that makes it not plain: an array, a label or a flag. The
    // output starts as true, so the call must write false every time.
    for (const KVyxProperty& property : {top, child, flagged}) {
        std::string_view name;
        bool topLevel = false;
        KVyxDataType type;
        bool plain = true;
        ASSERT_TRUE(property.GetListedFacts(name, topLevel, type, plain)) << property.GetNameView();
        EXPECT_EQ(name, property.GetNameView());
        EXPECT_EQ(topLevel, !property.HasParentProperty()) << name;
        EXPECT_EQ(type, property.GetPropertyDataType()) << name;
        EXPECT_EQ(plain, property.HasNoLabelFlagsOrArray()) << name;
    }
    // A refused call leaves the caller's name and type as they were, which differs from GetFacts,
    // where a refused call resets the facts.
    for (const KVyxProperty& none :
         {object->RootProperty, top.GetArrayItem(0), gone, KVyxProperty()}) {
        std::string_view name = "kept";
        bool topLevel = false;
        KVyxDataType type = DTBool;
        bool plain = false;
        EXPECT_FALSE(none.GetListedFacts(name, topLevel, type, plain));
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(type, DTBool);
    }
}

TEST_F(Properties, CreateFromAnotherPropertyCopiesHierarchyAndValue) {
    KVyxObject* definition = NewObject("definition");
    KVyxProperty color = KVyxProperty::Create(definition, DTColor4, "color");
    const KVyxColor blue(0, 0, 1, 1);
    color.Set(&blue, eVyxDouble4);
    color.ModifyFlag(0x1, true);
    KVyxProperty enabled = KVyxProperty::Create(color, DTBool, "connectionEnabled");

    // Only the child is asked for. Its parent "color" is missing on this object, so it is created
    // first, with the value and the flag it has in the definition.
    KVyxProperty copied = KVyxProperty::Create(object, enabled, true);
    ASSERT_TRUE(copied.IsValid());
    EXPECT_EQ(copied.GetHierarchicalName(), "color|connectionEnabled");
    KVyxProperty parent = object->FindProperty("color");
    KVyxColor read;
    ASSERT_TRUE(parent.Get(&read, eVyxDouble4));
    EXPECT_EQ(read, blue) << "missing parents are created as on the other side";
    EXPECT_TRUE(parent.GetFlag(0x1));
    EXPECT_EQ(KVyxProperty::Create(object, color, true), parent) << "existing ones are returned";
    // With the last argument false an existing property is not handed back, and the call gives an
    // invalid handle.
    EXPECT_FALSE(KVyxProperty::Create(object, color, false).IsValid());
    EXPECT_FALSE(KVyxProperty::Create(object, definition->RootProperty, true).IsValid());
}

TEST_F(Properties, HasNameComparesTheOwnNameExactly) {
    KVyxProperty roughness = KVyxProperty::Create(object, DTDouble, "roughness");
    KVyxProperty child = KVyxProperty::Create(roughness, DTBool, "on");
    ASSERT_TRUE(roughness.SetArraySize(2, false));

    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"roughness", true}, {"roughnes", false}, {"roughness2", false},
        {"Roughness", false}, {"", false},       {"roughness|on", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roughness.HasName(c.name), c.expected) << c.name;
        // Passing the length explicitly must give the same answer as letting the call find the end
        // of the text.
        EXPECT_EQ(roughness.HasName(c.name, std::strlen(c.name)), c.expected) << c.name;
    }
    // With a length the name is read no further: a prefix of a longer buffer matches.
    const char buffer[] = {'r', 'o', 'u', 'g', 'h', 'n', 'e', 's', 's', 'X'};
    // The buffer has no terminator, so only the form with a length may be used on it. Nine
    // characters spell "roughness" and eight fall one short.
    EXPECT_TRUE(roughness.HasName(buffer, 9));
    EXPECT_FALSE(roughness.HasName(buffer, 8));
    EXPECT_TRUE(child.HasName("on")) << "a child is named by its own name";

    EXPECT_FALSE(roughness.HasName(nullptr));
    EXPECT_FALSE(roughness.HasName(nullptr, 0));
    EXPECT_FALSE(roughness.GetArrayItem(0).HasName("roughness")) << "an array item";
    // An empty text does not match the root, so a caller cannot use HasName with an empty name to
    // recognise a root.
    EXPECT_FALSE(object->RootProperty.HasName("")) << "a root";
    EXPECT_FALSE(object->RootProperty.HasName("", 0));
    EXPECT_EQ(roughness.GetNameView(), "roughness");
    EXPECT_EQ(child.GetNameView(), "on");
    // GetName puts an item's name together from the property's name and the index, but there is no
    // stored text of that form to view, so the view is empty.
    EXPECT_TRUE(roughness.GetArrayItem(0).GetNameView().empty());
    EXPECT_TRUE(object->RootProperty.GetNameView().empty());
    roughness.Destroy();
    EXPECT_TRUE(roughness.GetNameView().empty());
    EXPECT_FALSE(roughness.HasName("roughness")) << "a destroyed property";
    EXPECT_FALSE(roughness.HasName("roughness", 9));
    EXPECT_FALSE(KVyxProperty().HasName("roughness", 9));
}

// GetFacts hands out, in one call, what the single calls give on the same handle; the value is
// the one Get copies out, read where it lies.
TEST_F(Properties, FactsAreWhatTheSingleCallsGive) {
    // The six properties differ in kind: a number with flags, a text with a connection, a
    // compound, its child, a variable array and an array emptied again. This way each field of the
    // facts has a case where it is set and one where it is not.
    KVyxProperty scale = KVyxProperty::Create(object, DTDouble, "scale");
    const double half = 0.5;
    ASSERT_TRUE(scale.Set(&half, eVyxDouble));
    scale.ModifyFlag(KVyxPropertyFlags::eAnimatable | KVyxPropertyFlags::eHidden, true);
    scale.SetCorvelPropFlags(0x405);
    KVyxProperty title = KVyxProperty::Create(object, DTString, "title");
    const KString text("a title long enough to live on the heap");
    ASSERT_TRUE(title.Set(&text, eVyxString));
    KVyxProperty group = KVyxProperty::Create(object, DTCompound, "group");
    KVyxProperty colour = KVyxProperty::Create(group, DTDouble3, "colour");
    const double rgb[3] = {0.25, 0.5, 1.0};
    ASSERT_TRUE(colour.Set(rgb, eVyxDouble3));
    KVyxProperty list = KVyxProperty::Create(object, DTInteger, "list");
    ASSERT_TRUE(list.SetArraySize(3, true));
    KVyxProperty emptied = KVyxProperty::Create(object, DTInteger, "emptied");
    ASSERT_TRUE(emptied.SetArraySize(2, true));
    ASSERT_TRUE(emptied.SetArraySize(0, true));
    KVyxObject* other = NewObject("other");
    ASSERT_TRUE(title.ConnectSrcObject(other));

    for (const KVyxProperty& property : {scale, title, group, colour, list, emptied}) {
        SCOPED_TRACE(property.GetHierarchicalName().String());
        KVyxPropertyFacts facts;
        ASSERT_TRUE(property.GetFacts(facts));
        EXPECT_EQ(facts.name, property.GetNameView());
        EXPECT_EQ(facts.topLevel, !property.GetParent().IsValid());
        EXPECT_EQ(facts.dataType, property.GetPropertyDataType());
        EXPECT_EQ(facts.flags, property.GetFlags());
        EXPECT_EQ(facts.assetFlags, property.GetCorvelPropFlags());
        EXPECT_EQ(facts.arraySize, property.GetArraySize());
        EXPECT_EQ(facts.variableArray, property.IsVariableArray());
        EXPECT_EQ(facts.hasConnections, property.HasConnections());
        // The value pointer is null exactly for the compound, which holds no value.
        EXPECT_EQ(facts.value == nullptr, property.GetPropertyDataType() == DTCompound);
    }
    KVyxPropertyFacts facts;
    // From here the facts are compared with known values, since the loop above would also pass if
    // a getter and the facts were wrong in the same way.
    ASSERT_TRUE(scale.GetFacts(facts));
    EXPECT_EQ(facts.flags, KVyxPropertyFlags::eAnimatable | KVyxPropertyFlags::eHidden);
    EXPECT_EQ(facts.assetFlags, 0x405u);
    EXPECT_EQ(*static_cast<const double*>(facts.value), 0.5);
    EXPECT_FALSE(facts.hasConnections);
    EXPECT_FALSE(facts.mayHaveChildren);
    ASSERT_TRUE(title.GetFacts(facts));
    EXPECT_EQ(*static_cast<const KString*>(facts.value), text);
    EXPECT_TRUE(facts.hasConnections);
    ASSERT_TRUE(group.GetFacts(facts));
    EXPECT_TRUE(facts.mayHaveChildren);
    EXPECT_EQ(facts.value, nullptr);
    ASSERT_TRUE(colour.GetFacts(facts));
    EXPECT_FALSE(facts.topLevel);
    // The stored vector is compared byte by byte with the three doubles written, so the pointer
    // must lead to them laid out one after another.
    EXPECT_EQ(std::memcmp(facts.value, rgb, sizeof rgb), 0);
    ASSERT_TRUE(list.GetFacts(facts));
    EXPECT_EQ(facts.arraySize, 3);
    EXPECT_TRUE(facts.variableArray);

    // Nothing for what holds no facts of its own: the facts are reset.
    ASSERT_TRUE(scale.GetFacts(facts));
    for (const KVyxProperty& none : {object->RootProperty, list.GetArrayItem(1), KVyxProperty()}) {
        EXPECT_FALSE(none.GetFacts(facts));
        EXPECT_TRUE(facts.name.empty());
        EXPECT_EQ(facts.flags, 0u);
        EXPECT_EQ(facts.value, nullptr);
    }
    // A second handle to the same property. Destroying through it must also make the first handle
    // give no facts, as both refer to the one record.
    KVyxProperty gone = scale;
    ASSERT_TRUE(gone.Destroy());
    EXPECT_FALSE(scale.GetFacts(facts));
    title.DisconnectSrcObject(other);
}

TEST_F(Properties, MovedHandlesTakeThePlaceOverAndLeaveAnInvalidOne) {
    KVyxProperty value = KVyxProperty::Create(object, DTDouble, "value");
    const double written = 2.5;
    ASSERT_TRUE(value.Set(&written, eVyxDouble));

    // The new handle takes over the property, so it reads 2.5 and equals a fresh lookup, while the
    // old one compares equal to a default handle.
    KVyxProperty moved(std::move(value));
    EXPECT_FALSE(value.IsValid()) << "the moved-from handle designates nothing";
    EXPECT_EQ(value, KVyxProperty());
    double read = 0.0;
    ASSERT_TRUE(moved.Get(&read, eVyxDouble));
    EXPECT_EQ(read, written);
    EXPECT_EQ(moved, object->FindProperty("value", true));

    // Handles moved about keep the object's place alive exactly as copies do: once the object
    // is destroyed every one of them is invalid, and none is released twice.
    KVyxObject* other = NewObject("other");
    std::vector<KVyxProperty> handles;
    handles.push_back(KVyxProperty::Create(other, DTInteger, "count"));
    // The temporary is built before push_back runs, so the handle it takes from is not touched
    // while the vector reallocates. After eight rounds there are nine handles and only the last
    // one is valid.
    for (int i = 0; i < 8; ++i) handles.push_back(KVyxProperty(std::move(handles.back())));
    for (std::size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(handles[i].IsValid(), i + 1 == handles.size()) << "handle " << i;
    // Only one of the nine handles still refers to the property. It must turn invalid with the
    // object, and the emptied ones must stay so.
    other->Destroy();
    for (const KVyxProperty& handle : handles) EXPECT_FALSE(handle.IsValid());
}

TEST_F(Properties, InvalidHandlesDoNothing) {
    KVyxProperty gone = KVyxProperty::Create(object, DTDouble, "gone");
    gone.Destroy();
    // Each handle is copied into the loop because non-const calls are made on it. The two cases,
    // one made empty and one whose property is destroyed, must behave alike.
    for (KVyxProperty handle : {KVyxProperty(), gone}) {
        double value = 1.0;
        EXPECT_FALSE(handle.IsValid());
        EXPECT_FALSE(handle.Get(&value, eVyxDouble));
        EXPECT_FALSE(handle.Set(&value, eVyxDouble));
        // Neither the failed read nor the failed write may alter the caller's variable.
        EXPECT_EQ(value, 1.0);
        EXPECT_TRUE(handle.GetName().IsEmpty());
        EXPECT_FALSE(handle.GetPropertyDataType().IsValid());
        EXPECT_FALSE(handle.ModifyFlag(1, true));
        EXPECT_FALSE(handle.SetArraySize(2, false));
        EXPECT_FALSE(handle.GetArrayItem(0).IsValid());
        EXPECT_FALSE(handle.Find("x").IsValid());
        EXPECT_EQ(handle.GetSrcObjectCount(), 0);
        EXPECT_EQ(handle.GetSrcObject(0), nullptr);
        EXPECT_EQ(handle.FindSrcObject("object"), nullptr);
        // The object passed is live, so only the handle can be the reason for the refusal. The
        // count after the loop shows that the object kept no trace of the attempt.
        EXPECT_FALSE(handle.ConnectSrcObject(object));
        EXPECT_FALSE(handle.DisconnectSrcObject(object));
        EXPECT_FALSE(KVyxProperty::Create(handle, DTDouble, "child").IsValid());
        // There is no result to check for this pair; on an invalid handle the calls just have to
        // return.
        handle.BeginCreateOrFindProperty();
        handle.EndCreateOrFindProperty();
        EXPECT_EQ(handle, KVyxProperty());
    }
    EXPECT_EQ(object->GetDstPropertyCount(), 0);
    // A null object is accepted and nothing is done, which the test shows by reaching its end.
    KVyxProperty::PrefetchTable(nullptr);
}

}  // namespace
