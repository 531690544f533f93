// SPDX-License-Identifier: Apache-2.0
#include "io/SceneCompare.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetDefinition.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"
#include "io/detail/Json.h"
#include "io/detail/ValueCodec.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxTypeTraits.h"
#include "vyx/vyxVectorTemplate.h"

namespace quenasset::io {

namespace {

namespace assets = morvane::platform::assets;

// Compares two KVyx object graphs, either the scene documents of two managers or two asset
// libraries, and returns text for the first difference found, or an empty string when there is
// none. Comparer walks both graphs in step: Pair records which object of one side stands for which
// of the other and queues them in mOrder, and CompareObjects works through that queue while
// pairing the objects it meets on the way. A second pass, CompareDirectArrays, needs the finished
// pairing. Objects that belong to a library not being compared are matched by an identity text
// instead of being opened. A filled mDifference is what stops the loops.
bool SameDouble(double x, double y) {
    // Two NaNs count as equal whatever their sign or payload bits, which the byte comparison below
    // would tell apart.
    if (std::isnan(x) && std::isnan(y))
        return true;
    // Bytes are compared, not values, so 0.0 against -0.0 is a difference although == would call
    // them equal.
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Reads count elements from both arrays, so callers must know that both are that long. A count of
// zero gives true.
bool SameDoubles(const double* x, const double* y, int count) {
    for (int i = 0; i < count; ++i) {
        if (!SameDouble(x[i], y[i]))
            return false;
    }
    return true;
}

// T has to be the C++ type that belongs to code, since Get is handed just an address and the code.
// The value starts out value-initialised, so no indeterminate bytes reach the byte comparisons.
template <typename T>
T Read(const KVyxProperty& property, EVyxType code) {
    T value{};
    property.Get(&value, code);
    return value;
}

// Reads both properties under the same type code, so the caller must have checked that their data
// types agree. Floating-point kinds get the exact comparison of SameDouble, with NaN equal to NaN;
// the remaining value types are left to CompareValue.
bool SameValue(const KVyxProperty& p, const KVyxProperty& q, EVyxType code) {
    switch (code) {
        // Same rule as SameDouble, applied to the four bytes of a float without widening it first.
        case eVyxFloat: {
            const float x = Read<float>(p, code);
            const float y = Read<float>(q, code);
            return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
        }
        case eVyxDouble:
            return SameDouble(Read<double>(p, code), Read<double>(q, code));
        case eVyxDouble2:
            // mData points into temporaries returned by Read. They live until the end of the full
            // expression, so the pointers stay valid during the call; storing them in variables
            // first would leave them dangling.
            return SameDoubles(Read<vyxDouble2>(p, code).mData, Read<vyxDouble2>(q, code).mData, 2);
        case eVyxDouble3:
            return SameDoubles(Read<vyxDouble3>(p, code).mData, Read<vyxDouble3>(q, code).mData, 3);
        case eVyxDouble4:
            return SameDoubles(Read<vyxDouble4>(p, code).mData, Read<vyxDouble4>(q, code).mData, 4);
        case eVyxDouble4x4: {
            const vyxDouble44 x = Read<vyxDouble44>(p, code);
            const vyxDouble44 y = Read<vyxDouble44>(q, code);
            for (int row = 0; row < 4; ++row) {
                if (!SameDoubles(x[row].mData, y[row].mData, 4))
                    return false;
            }
            return true;
        }
        // No unit conversion takes place: 1 in one unit and 100 in another differ even if they
        // mean the same length.
        case eVyxDistance: {
            const vyxDistance x = Read<vyxDistance>(p, code);
            const vyxDistance y = Read<vyxDistance>(q, code);
            return SameDouble(x.value(), y.value()) && x.unitName() == y.unitName();
        }
        case eVyxScalarList: {
            const auto x = Read<vyxScalarList>(p, code).Items();
            const auto y = Read<vyxScalarList>(q, code).Items();
            // The size test must come first: && then keeps SameDoubles from reading past the end
            // of a shorter list.
            return x.size() == y.size() &&
                   SameDoubles(x.data(), y.data(), static_cast<int>(x.size()));
        }
        case eVyxColor4List: {
            const auto x = Read<vyxColor4List>(p, code).Items();
            const auto y = Read<vyxColor4List>(q, code).Items();
            if (x.size() != y.size())
                return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!SameDoubles(x[i].mData, y[i].mData, 4))
                    return false;
            }
            return true;
        }
        // A type that vyxIsValueType rejects has no value to compare here and counts as the same;
        // CompareProperty still looks at its label, flags and connections.
        default:
            return !vyxIsValueType(code) || p.CompareValue(q);
    }
}

// Gives the text in its JSON form, so quotes and line breaks inside a name appear escaped in the
// one-line messages.
std::string Quoted(const std::string& text) { return detail::TextToJson(text).dump(); }

// Holds the state of one comparison. The pairing, the queue and the difference are never cleared,
// so each comparison needs a fresh Comparer. It keeps references and plain pointers, so the
// managers and libraries must outlive it.
class Comparer {
public:
    Comparer(const KVyxSdkManager& a, const KVyxSdkManager& b) : mA(a), mB(b) {}

    /// Compares two libraries: they and their members are looked into.
    std::string RunLibraries(const assets::AssetLibrary& x, const assets::AssetLibrary& y) {
        // The homes must be set before the first Pair. They make ExternalIdentity return an empty
        // text for these two libraries and their members; without them the libraries would be
        // matched by name and never opened.
        mHomeA = &x;
        mHomeB = &y;
        if (std::strcmp(x.GetName(), y.GetName()) != 0) {
            return "library name " + Quoted(x.GetName()) + " against " + Quoted(y.GetName());
        }
        if (x.rootFolder() != y.rootFolder()) {
            return "root folder " + Quoted(x.rootFolder()) + " against " + Quoted(y.rootFolder());
        }
        if (x.schemaCount() != y.schemaCount()) {
            return std::to_string(x.schemaCount()) + " schemas against " +
                   std::to_string(y.schemaCount());
        }
        // Schemas are matched by position, so the same schemas in another order count as a
        // difference.
        for (int i = 0; i < x.schemaCount(); ++i) {
            const assets::AssetSchema* sx = x.schemaAt(i);
            const assets::AssetSchema* sy = y.schemaAt(i);
            // Parents are separate objects in each library, so their pointers can't be compared.
            // Their positions can: a parent at index 2 in both libraries matches, while 2 against
            // -1 does not.
            if (sx->name() != sy->name() || sx->assetType() != sy->assetType() ||
                SchemaIndex(x, sx->parent()) != SchemaIndex(y, sy->parent())) {
                return "schema " + std::to_string(i) + " " + Quoted(sx->name()) + " differs";
            }
        }
        // Seeds the queue with the libraries themselves; the other objects are reached from here.
        Pair(&x, &y, "library");
        // The queue grows while it is walked, because CompareObjects pairs further objects. Hence
        // the index and the size read anew in each round: an iterator would be invalidated when
        // the vector reallocates.
        for (std::size_t i = 0; i < mOrder.size() && mDifference.empty(); ++i) {
            CompareObjects(mOrder[i].first, mOrder[i].second);
        }
        // Runs after the queue is exhausted, because a layer element may point at a material that
        // is paired later than the object holding the element.
        for (std::size_t i = 0; i < mOrder.size() && mDifference.empty(); ++i) {
            CompareDirectArrays(mOrder[i].first, mOrder[i].second);
        }
        return mDifference;
    }

    // Compares the scene documents of both managers by position. No home library is set here, so a
    // library met on the way is matched by its identity and not opened.
    std::string Run() {
        const std::vector<const KVyxDocument*> first = SceneDocuments(mA);
        const std::vector<const KVyxDocument*> second = SceneDocuments(mB);
        if (first.size() != second.size()) {
            return "the first manager has " + std::to_string(first.size()) +
                   " scene documents, the second " + std::to_string(second.size());
        }
        for (std::size_t i = 0; i < first.size() && mDifference.empty(); ++i) {
            Pair(first[i], second[i], "document " + std::to_string(i));
        }
        // The same two passes as in RunLibraries: first a queue that grows as it is read, then the
        // direct arrays once the pairing is complete.
        for (std::size_t i = 0; i < mOrder.size() && mDifference.empty(); ++i) {
            CompareObjects(mOrder[i].first, mOrder[i].second);
        }
        for (std::size_t i = 0; i < mOrder.size() && mDifference.empty(); ++i) {
            CompareDirectArrays(mOrder[i].first, mOrder[i].second);
        }
        return mDifference;
    }

private:
    static bool IsLibrary(const KVyxObject* object) {
        return dynamic_cast<const assets::IAssetLibrary*>(object) != nullptr;
    }

    // Lists the manager's documents in their order, leaving out libraries and documents that have
    // an external identity, such as a member of a library. Indices in the messages of Run count
    // the remaining documents, not the manager's own positions.
    std::vector<const KVyxDocument*> SceneDocuments(const KVyxSdkManager& manager) const {
        std::vector<const KVyxDocument*> out;
        for (int i = 0; i < manager.GetDocumentCount(); ++i) {
            const KVyxDocument* document = manager.GetDocument(i);
            if (!IsLibrary(document) && ExternalIdentity(document).empty())
                out.push_back(document);
        }
        return out;
    }

    // Turns a schema pointer into a position that can be compared across libraries. A pointer that
    // is not among the library's schemas, such as null, gives -1, so two null parents match.
    static int SchemaIndex(const assets::AssetLibrary& library, const assets::AssetSchema* schema) {
        for (int i = 0; i < library.schemaCount(); ++i) {
            if (library.schemaAt(i) == schema)
                return i;
        }
        return -1;
    }

    /// False for a retired asset instance: what is left of it is not compared.
    static bool Alive(const KVyxObject* object) {
        // An object that is not an AssetInstance counts as alive.
        const auto* instance = dynamic_cast<const assets::AssetInstance*>(object);
        return instance == nullptr || !instance->isRetired();
    }

    // Tells whether an object belongs to one of the two libraries being compared and is therefore
    // to be opened. Both homes are tested whichever side the object comes from. With no home set,
    // as in Run, nothing is at home.
    bool AtHome(const KVyxObject* object) const {
        if (mHomeA == nullptr)
            return false;
        if (object == mHomeA || object == mHomeB)
            return true;
        // For an asset object its own library() decides alone; its connections are not consulted.
        if (const auto* asset = dynamic_cast<const assets::AssetObject*>(object)) {
            return asset->library() == mHomeA || asset->library() == mHomeB;
        }
        // Other objects are at home when directly connected to a home library. An object connected
        // only through another member is not recognised here.
        for (int i = 0; i < object->GetDstObjectCount(); ++i) {
            const KVyxObject* container = object->GetDstObject(i);
            if (container == mHomeA || container == mHomeB)
                return true;
        }
        return false;
    }

    /// A name for an asset-library object that is the same in both managers ("" for objects
    /// that are compared by their contents).
    std::string ExternalIdentity(const KVyxObject* object) const {
        // This test has to come first, or the home libraries would get a name as identity and
        // their contents would be skipped.
        if (AtHome(object))
            return std::string();
        if (IsLibrary(object))
            return "library " + Quoted(object->GetName());
        for (int i = 0; i < object->GetDstObjectCount(); ++i) {
            const KVyxObject* container = object->GetDstObject(i);
            if (!IsLibrary(container))
                continue;
            // The position among the library's source objects serves as identity, so the third
            // source object is "member 2". Matching therefore relies on both sides holding the
            // library's members in the same order. The first library found among the destinations
            // decides.
            for (int k = 0; k < container->GetSrcObjectCount(); ++k) {
                if (container->GetSrcObject(k) == object) {
                    return "member " + std::to_string(k) + " of library " +
                           Quoted(container->GetName());
                }
            }
        }
        // Without a library there is no position to use, so the name alone identifies such an
        // object, and two of them with equal names match.
        if (dynamic_cast<const assets::IAssetDefinition*>(object) != nullptr ||
            dynamic_cast<const assets::IAssetInstance*>(object) != nullptr) {
            return "asset object " + Quoted(object->GetName()) + " outside any library";
        }
        return std::string();
    }

    // Builds the text for messages, for example: object 3 "Lamp" (type name). Numbers are kept for
    // objects of the first side, so one from the second side appears without a number, as does one
    // not paired yet.
    std::string Describe(const KVyxObject* object) const {
        const auto found = mNumbers.find(object);
        const std::string number =
            found == mNumbers.end() ? "" : std::to_string(found->second) + " ";
        return "object " + number + Quoted(object->GetName()) + " (" + object->GetTypeName() + ")";
    }

    // Keeps the first difference and ignores later ones. As the text is never empty once set,
    // mDifference also serves as the stop signal for the loops.
    void Differ(const std::string& where, const std::string& what) {
        if (mDifference.empty())
            mDifference = where + ": " + what;
    }

    // Records that x and y stand for each other and queues them. Their contents are not compared
    // here but when their turn in mOrder comes, so cycles in the graph end: a pair met again is
    // found in the maps and returns at once.
    void Pair(const KVyxObject* x, const KVyxObject* y, const std::string& where) {
        if (!mDifference.empty())
            return;
        // Two nulls match; null against an object is a difference.
        if (x == nullptr || y == nullptr) {
            if (x != y)
                Differ(where, x == nullptr ? "none in the first, one in the second"
                                           : "one in the first, none in the second");
            return;
        }
        const std::string ex = ExternalIdentity(x);
        const std::string ey = ExternalIdentity(y);
        // If just one side has an identity, the other text is empty, so the two differ and are
        // reported. Equal identities end the matter without queueing, which keeps foreign
        // libraries closed.
        if (!ex.empty() || !ey.empty()) {
            if (ex != ey)
                Differ(where, (ex.empty() ? Describe(x) : ex) + " against " +
                                  (ey.empty() ? Describe(y) : ey));
            return;
        }
        const auto fx = mForward.find(x);
        const auto fy = mBackward.find(y);
        // The pairing must be one to one. If A is paired with B, then A against C fails because
        // the stored partner is another object, and D against B fails because D has no entry while
        // B has one. Looking in mForward alone would miss the second case.
        if (fx != mForward.end() || fy != mBackward.end()) {
            if (fx == mForward.end() || fx->second != y) {
                Differ(where, Describe(x) + " against " + Describe(y) +
                                  ", which stand for different objects elsewhere");
            }
            return;
        }
        // Both maps, the number and the queue entry are added together; the check above relies on
        // the maps mirroring each other.
        mForward.emplace(x, y);
        mBackward.emplace(y, x);
        // Numbers start at 1: the size is read before the pair is appended, so the first pair gets
        // 0 + 1.
        mNumbers.emplace(x, static_cast<int>(mOrder.size()) + 1);
        mOrder.emplace_back(x, y);
    }

    // Two connected properties correspond when their paths are equal and their owners can be
    // paired. Their values are left to the owners' own turn in the queue.
    void PairProperties(const KVyxProperty& p, const KVyxProperty& q, const std::string& where) {
        if (detail::PropertyPath(p) != detail::PropertyPath(q)) {
            Differ(where, "property " + Quoted(detail::JoinPath(detail::PropertyPath(p))) +
                              " against " + Quoted(detail::JoinPath(detail::PropertyPath(q))));
            return;
        }
        Pair(p.GetVyxObject(), q.GetVyxObject(), where + " (owner)");
    }

    // Compares what is connected to a property, in both directions. Connections are matched by
    // position, so their order matters. Objects and properties found at the other end are paired,
    // which is how the walk spreads through the graph.
    void ComparePlugs(const KVyxProperty& p, const KVyxProperty& q, const std::string& where) {
        // Member function pointers let one loop body serve the source and the destination
        // direction.
        struct ObjectList {
            const char* name;
            int (KVyxProperty::*count)() const;
            KVyxObject* (KVyxProperty::*at)(int) const;
        };
        const ObjectList objectLists[] = {
            {"source objects", &KVyxProperty::GetSrcObjectCount, &KVyxProperty::GetSrcObject},
            {"destination objects", &KVyxProperty::GetDstObjectCount, &KVyxProperty::GetDstObject}};
        for (const ObjectList& list : objectLists) {
            // Retired asset instances are dropped before the counts are compared, so one left over
            // on a single side is no difference. Positions in the messages refer to the filtered
            // lists.
            std::vector<const KVyxObject*> xs;
            std::vector<const KVyxObject*> ys;
            for (int i = 0; i < (p.*list.count)(); ++i) {
                if (Alive((p.*list.at)(i)))
                    xs.push_back((p.*list.at)(i));
            }
            for (int i = 0; i < (q.*list.count)(); ++i) {
                if (Alive((q.*list.at)(i)))
                    ys.push_back((q.*list.at)(i));
            }
            // Equal sizes are needed before the loop below may index ys with the positions of xs.
            if (xs.size() != ys.size()) {
                Differ(where, std::string(list.name) + ": " + std::to_string(xs.size()) +
                                  " against " + std::to_string(ys.size()));
                return;
            }
            for (std::size_t i = 0; i < xs.size() && mDifference.empty(); ++i) {
                Pair(xs[i], ys[i], where + ": " + list.name + " " + std::to_string(i));
            }
        }
        struct PropertyList {
            const char* name;
            int (KVyxProperty::*count)() const;
            KVyxProperty (KVyxProperty::*at)(int) const;
        };
        const PropertyList propertyLists[] = {
            {"source properties", &KVyxProperty::GetSrcPropertyCount,
             &KVyxProperty::GetSrcProperty},
            {"destination properties", &KVyxProperty::GetDstPropertyCount,
             &KVyxProperty::GetDstProperty}};
        for (const PropertyList& list : propertyLists) {
            const int n = (p.*list.count)();
            // Checked before the loop because it asks q for items up to the count of p.
            if (n != (q.*list.count)()) {
                Differ(where, std::string(list.name) + ": " + std::to_string(n) + " against " +
                                  std::to_string((q.*list.count)()));
                return;
            }
            for (int i = 0; i < n && mDifference.empty(); ++i) {
                PairProperties((p.*list.at)(i), (q.*list.at)(i),
                               where + ": " + list.name + " " + std::to_string(i));
            }
        }
    }

    // Compares one property of each side, stopping at the first mismatch. Later steps depend on
    // earlier ones: the type must agree before the values are read under one type code, and the
    // array sizes before items are fetched from both.
    void CompareProperty(const KVyxProperty& p, const KVyxProperty& q, const std::string& owner) {
        const std::string name = detail::JoinPath(detail::PropertyPath(p));
        const std::string where = owner + ": property " + Quoted(name);
        // Reported under the owner, since the name in where is that of the first side and does not
        // fit both.
        if (detail::PropertyPath(p) != detail::PropertyPath(q)) {
            Differ(owner, "property " + Quoted(name) + " against " +
                              Quoted(detail::JoinPath(detail::PropertyPath(q))));
            return;
        }
        const KVyxDataType type = p.GetPropertyDataType();
        if (type != q.GetPropertyDataType()) {
            Differ(where, std::string("data type \"") + type.GetName() + "\" against \"" +
                              q.GetPropertyDataType().GetName() + "\"");
            return;
        }
        if (!SameValue(p, q, type.GetType())) {
            Differ(where, "value " + detail::EncodeValue(p, type).dump() + " against " +
                              detail::EncodeValue(q, type).dump());
            return;
        }
        if (p.GetLabel() != q.GetLabel()) {
            Differ(where, "label " + Quoted(p.GetLabel().String()) + " against " +
                              Quoted(q.GetLabel().String()));
            return;
        }
        if (p.GetFlags() != q.GetFlags() || p.GetCorvelPropFlags() != q.GetCorvelPropFlags()) {
            Differ(where, "flags " + std::to_string(p.GetFlags()) + "/" +
                              std::to_string(p.GetCorvelPropFlags()) + " against " +
                              std::to_string(q.GetFlags()) + "/" +
                              std::to_string(q.GetCorvelPropFlags()));
            return;
        }
        // The message shows just the sizes, so a text with two equal numbers means that one array
        // is variable and the other is not.
        if (p.GetArraySize() != q.GetArraySize() || p.IsVariableArray() != q.IsVariableArray()) {
            Differ(where, "array of " + std::to_string(p.GetArraySize()) + " against " +
                              std::to_string(q.GetArraySize()));
            return;
        }
        for (int i = 0; i < p.GetArraySize(); ++i) {
            if (!SameValue(p.GetArrayItem(i), q.GetArrayItem(i), type.GetType())) {
                Differ(where, "array item " + std::to_string(i) + " differs");
                return;
            }
        }
        ComparePlugs(p, q, where);
    }

    // Compares one queued pair. Cheap checks of type and name come first; the calls to Pair in
    // here and in the helpers may append to mOrder, which the calling loop then reaches.
    void CompareObjects(const KVyxObject* x, const KVyxObject* y) {
        const std::string where = Describe(x);
        if (std::strcmp(x->GetTypeName(), y->GetTypeName()) != 0) {
            Differ(where, std::string("class against \"") + y->GetTypeName() + "\"");
            return;
        }
        if (std::strcmp(x->GetName(), y->GetName()) != 0) {
            Differ(where, "name against " + Quoted(y->GetName()));
            return;
        }
        // Null on both sides is fine here, as Pair accepts it.
        Pair(x->GetReferenceTo(), y->GetReferenceTo(), where + ": reference");
        if (x->GetReferencedByCount() != y->GetReferencedByCount()) {
            Differ(where, "referred to by " + std::to_string(x->GetReferencedByCount()) +
                              " against " + std::to_string(y->GetReferencedByCount()));
            return;
        }
        // Referrers are followed as well as references, so an object that merely refers to this
        // one is also reached.
        for (int i = 0; i < x->GetReferencedByCount() && mDifference.empty(); ++i) {
            Pair(x->GetReferencedBy(i), y->GetReferencedBy(i),
                 where + ": referrer " + std::to_string(i));
        }
        // The root node is paired explicitly. Should it also turn up through connections, Pair
        // recognises it and nothing is compared twice.
        const auto* sx = dynamic_cast<const KVyxScene*>(x);
        const auto* sy = dynamic_cast<const KVyxScene*>(y);
        if (sx != nullptr && sy != nullptr)
            Pair(sx->GetRootNode(), sy->GetRootNode(), where + ": root node");
        // The loop below tests p alone for validity, so equal counts are what keep q from running
        // out first.
        if (x->GetPropertyCount() != y->GetPropertyCount()) {
            Differ(where, std::to_string(x->GetPropertyCount()) + " properties against " +
                              std::to_string(y->GetPropertyCount()));
            return;
        }
        KVyxProperty q = y->GetFirstProperty();
        for (KVyxProperty p = x->GetFirstProperty(); p.IsValid() && mDifference.empty();
             p = x->GetNextProperty(p), q = y->GetNextProperty(q)) {
            CompareProperty(p, q, where);
        }
        // The loop also ends when a difference is recorded; the remaining comparisons would be
        // wasted then.
        if (!mDifference.empty())
            return;
        // For the root property only the connections are compared here, not its value, label or
        // flags.
        ComparePlugs(x->RootProperty, y->RootProperty, where);
        CompareLayers(x, y, where);
        CompareBindings(x, y, where);
        CompareAssets(x, y, where);
    }

    // getName delivers the name through its argument, so this wraps it for use in expressions.
    static std::string PropertyName(const assets::AssetProperty& property) {
        assets::UTF8String name;
        property.getName(name);
        return name.string();
    }

    // Compares what asset objects hold beyond their KVyx properties. If neither object is an asset
    // object there is nothing to do; if just one is, that is a difference.
    void CompareAssets(const KVyxObject* x, const KVyxObject* y, const std::string& where) {
        const auto* ax = dynamic_cast<const assets::AssetObject*>(x);
        const auto* ay = dynamic_cast<const assets::AssetObject*>(y);
        if (ax == nullptr && ay == nullptr)
            return;
        if (ax == nullptr || ay == nullptr) {
            Differ(where, "an asset object against an object that is none");
            return;
        }
        const auto* dx = dynamic_cast<const assets::AssetDefinition*>(x);
        const auto* dy = dynamic_cast<const assets::AssetDefinition*>(y);
        // Either both are definitions with the same name() or neither is one. This name is checked
        // in addition to GetName(), which CompareObjects has already compared.
        if ((dx == nullptr) != (dy == nullptr) || (dx != nullptr && dx->name() != dy->name())) {
            Differ(where, "definition differs");
            return;
        }
        const auto* ix = dynamic_cast<const assets::AssetInstance*>(x);
        const auto* iy = dynamic_cast<const assets::AssetInstance*>(y);
        if (ix != nullptr && iy != nullptr) {
            // The definition is paired, not compared on the spot: it is queued if it is at home
            // and matched by identity otherwise.
            Pair(ix->definition(), iy->definition(), where + ": definition of the instance");
        }
        // The schemas are different objects on each side, so they are compared by name, with a
        // placeholder text for none.
        const std::string sx = ax->schema() ? ax->schema()->name() : "(none)";
        const std::string sy = ay->schema() ? ay->schema()->name() : "(none)";
        if (sx != sy) {
            Differ(where, "schema " + Quoted(sx) + " against " + Quoted(sy));
            return;
        }
        if (ax->propertyCount() != ay->propertyCount()) {
            Differ(where, std::to_string(ax->propertyCount()) + " asset properties against " +
                              std::to_string(ay->propertyCount()));
            return;
        }
        // Asset properties are matched by position. This loop covers the name, type, unit,
        // connection switch and selector texts, not the values.
        for (int i = 0; i < ax->propertyCount(); ++i) {
            const assets::AssetProperty* px = ax->propertyAt(i);
            const assets::AssetProperty* py = ay->propertyAt(i);
            const std::string name = PropertyName(*px);
            if (name != PropertyName(*py) || px->getType() != py->getType() ||
                px->unit() != py->unit() ||
                px->isConnectionEnabled() != py->isConnectionEnabled() ||
                ax->selectorTexts(*px) != ay->selectorTexts(*py)) {
                Differ(where, "asset property " + Quoted(name) +
                                  ": kind, unit, texts or connection "
                                  "switch differ");
                return;
            }
        }
    }

    // Compares the layer structure of two containers; other objects are passed over. Of the layer
    // elements just the material ones are looked into, and for their direct arrays only the length
    // is checked.
    void CompareLayers(const KVyxObject* x, const KVyxObject* y, const std::string& where) {
        const auto* cx = dynamic_cast<const KVyxLayerContainer*>(x);
        const auto* cy = dynamic_cast<const KVyxLayerContainer*>(y);
        if (cx == nullptr || cy == nullptr)
            return;
        if (cx->GetElementCount() != cy->GetElementCount() ||
            cx->GetLayerCount() != cy->GetLayerCount()) {
            Differ(where, "layer elements or layers differ in number");
            return;
        }
        for (int e = 0; e < cx->GetElementCount(); ++e) {
            const auto* ex = dynamic_cast<const KVyxLayerElementMaterial*>(cx->GetElement(e));
            const auto* ey = dynamic_cast<const KVyxLayerElementMaterial*>(cy->GetElement(e));
            const std::string at = where + ": layer element " + std::to_string(e);
            // Both must be material elements or neither. Two elements of other kinds pass here
            // without a look at their contents.
            if ((ex == nullptr) != (ey == nullptr)) {
                Differ(at, "kind differs");
                return;
            }
            if (ex == nullptr)
                continue;
            if (std::strcmp(ex->GetName(), ey->GetName()) != 0 ||
                ex->GetMappingMode() != ey->GetMappingMode() ||
                ex->GetReferenceMode() != ey->GetReferenceMode()) {
                Differ(at, "name or modes differ");
                return;
            }
            const auto& ix = ex->GetIndexArray();
            const auto& iy = ey->GetIndexArray();
            if (ix.GetCount() != iy.GetCount()) {
                Differ(at, "index arrays differ in length");
                return;
            }
            for (int i = 0; i < ix.GetCount(); ++i) {
                if (ix.GetAt(i) != iy.GetAt(i)) {
                    Differ(at, "index item " + std::to_string(i) + " differs");
                    return;
                }
            }
            // The items have to wait for CompareDirectArrays, when all pairs are known. Equal
            // lengths are settled here because that pass indexes both arrays by the length of the
            // first.
            if (ex->GetDirectArray().GetCount() != ey->GetDirectArray().GetCount()) {
                Differ(at, "direct arrays differ in length");
                return;
            }
        }
        for (int l = 0; l < cx->GetLayerCount(); ++l) {
            const KVyxLayerElementMaterial* mx = cx->GetLayer(l)->GetMaterials();
            const KVyxLayerElementMaterial* my = cy->GetLayer(l)->GetMaterials();
            // The elements are different objects on each side, so each layer's material element is
            // turned into its position in the container. A layer without one keeps -1; thus 0
            // against 0 matches and 0 against -1 does not.
            int ix = -1;
            int iy = -1;
            // One loop can serve both containers because their element counts were found equal
            // above.
            for (int e = 0; e < cx->GetElementCount(); ++e) {
                if (cx->GetElement(e) == mx)
                    ix = e;
                if (cy->GetElement(e) == my)
                    iy = e;
            }
            if (ix != iy) {
                Differ(where, "layer " + std::to_string(l) + " has another material element");
                return;
            }
        }
    }

    /// Direct array items are compared once every object is paired, by address: an item may
    /// point at a destroyed material, which must not be touched.
    void CompareDirectArrays(const KVyxObject* x, const KVyxObject* y) {
        const auto* cx = dynamic_cast<const KVyxLayerContainer*>(x);
        const auto* cy = dynamic_cast<const KVyxLayerContainer*>(y);
        if (cx == nullptr || cy == nullptr)
            return;
        // Built on the first container reached in the second pass, when mOrder no longer grows.
        // Filling it earlier would miss materials that are paired later.
        if (mMaterials.empty()) {
            for (const auto& pair : mOrder) {
                // The casts yield the address of the KVyxSurfaceMaterial itself, which is then
                // kept as an untyped pointer for lookups by address.
                const auto* mx = dynamic_cast<const KVyxSurfaceMaterial*>(pair.first);
                const auto* my = dynamic_cast<const KVyxSurfaceMaterial*>(pair.second);
                if (mx != nullptr && my != nullptr)
                    mMaterials.emplace(mx, my);
            }
        }
        // Relies on CompareLayers having found equal element counts and array lengths; the pass is
        // not entered once a difference is recorded.
        for (int e = 0; e < cx->GetElementCount(); ++e) {
            const auto* ex = dynamic_cast<const KVyxLayerElementMaterial*>(cx->GetElement(e));
            const auto* ey = dynamic_cast<const KVyxLayerElementMaterial*>(cy->GetElement(e));
            if (ex == nullptr || ey == nullptr)
                continue;
            for (int i = 0; i < ex->GetDirectArray().GetCount(); ++i) {
                // The item is taken as a bare address and is never dereferenced.
                const void* ix = ex->GetDirectArray().GetAt(i);
                const void* iy = ey->GetDirectArray().GetAt(i);
                const auto found = mMaterials.find(ix);
                // Null matches only null. Any other address must be a known material of the first
                // side whose partner is exactly the second address; an address missing from the
                // map counts as a difference.
                const bool same = ix == nullptr ? iy == nullptr
                                                : found != mMaterials.end() && found->second == iy;
                if (!same) {
                    Differ(Describe(x) + ": layer element " + std::to_string(e),
                           "direct item " + std::to_string(i) + " differs");
                    return;
                }
            }
        }
    }

    // Binding entries are matched by position with their own equality operator, so the same
    // entries in another order differ. Objects that are not binding tables are passed over.
    void CompareBindings(const KVyxObject* x, const KVyxObject* y, const std::string& where) {
        const auto* tx = dynamic_cast<const KVyxBindingTable*>(x);
        const auto* ty = dynamic_cast<const KVyxBindingTable*>(y);
        if (tx == nullptr || ty == nullptr)
            return;
        if (tx->GetEntryCount() != ty->GetEntryCount()) {
            Differ(where, "binding tables differ in length");
            return;
        }
        for (int i = 0; i < tx->GetEntryCount(); ++i) {
            if (!(*tx->GetEntry(i) == *ty->GetEntry(i))) {
                Differ(where, "binding entry " + std::to_string(i) + " differs");
                return;
            }
        }
    }

    // Read by Run alone; RunLibraries works from the libraries it is given.
    const KVyxSdkManager& mA;
    const KVyxSdkManager& mB;
    // Null unless RunLibraries has set them; AtHome takes null to mean that no library is to be
    // opened.
    const assets::AssetLibrary* mHomeA = nullptr;
    const assets::AssetLibrary* mHomeB = nullptr;
    // Maps an object of the first side to its partner; mBackward holds the same pairs the other
    // way round.
    std::unordered_map<const KVyxObject*, const KVyxObject*> mForward;
    std::unordered_map<const KVyxObject*, const KVyxObject*> mBackward;
    std::unordered_map<const KVyxObject*, int> mNumbers;
    // The pairs in the order they were found. It is both the work queue and the list from which
    // mMaterials is built.
    std::vector<std::pair<const KVyxObject*, const KVyxObject*>> mOrder;
    // Material addresses of the first side with those of their partners, keyed by bare address so
    // that a lookup needs no live object.
    std::unordered_map<const void*, const void*> mMaterials;
    std::string mDifference;
};

}  // namespace

// Returns an empty text when the scenes match. Two null managers count as equal, one null as a
// difference.
std::string CompareScenes(const KVyxSdkManager* first, const KVyxSdkManager* second) {
    if (first == nullptr || second == nullptr) {
        return first == second ? std::string() : "one of the managers is null";
    }
    return Comparer(*first, *second).Run();
}

// Returns an empty text when the libraries match, with null handled as in CompareScenes.
std::string CompareLibraries(const morvane::platform::assets::AssetLibrary* first,
                             const morvane::platform::assets::AssetLibrary* second) {
    if (first == nullptr || second == nullptr) {
        return first == second ? std::string() : "one of the libraries is null";
    }
    const KVyxSdkManager* a = first->GetVyxSdkManager();
    const KVyxSdkManager* b = second->GetVyxSdkManager();
    // Comparer holds its managers by reference, so both pointers must be non-null before they are
    // dereferenced below.
    if (a == nullptr || b == nullptr)
        return "a library without a manager";
    return Comparer(*a, *b).RunLibraries(*first, *second);
}

}  // namespace quenasset::io
