// SPDX-License-Identifier: Apache-2.0
#include "io/detail/ValueText.h"

#include "io/detail/ValueCodec.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxTypeTraits.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

namespace quenasset::io::detail {

namespace {

// Turns property values, data types, flags and property names into JSON. Values and flags can go
// either to a whole tape or to a single line: one template holds the logic for both, and the thin
// overloads after it pick the output, so the two make the same sequence of calls. Type members and
// property names go to a tape only. Type names are escaped once and kept in a `DataTypeSpellings`
// that the caller passes in, so a type met again reuses its stored text.
template <typename T>
T Read(const KVyxProperty& property, EVyxType code) {
    T value{};
    property.Get(&value, code);
    return value;
}

// `values` must hold at least `count` numbers, since nothing here checks it. Being a complete
// array, the result can also stand as an item of an open one, as matrix rows and list colours do.
template <typename Out>
void WriteReals(const double* values, int count, Out& tape) {
    tape.BeginArray();
    for (int i = 0; i < count; ++i)
        tape.Real(values[i]);
    tape.End();
}

/// The value on a tape or on one line (`JsonTape::Line`).
template <typename Out>
void WriteValueTo(const KVyxProperty& property, const KVyxDataType& type, Out& tape) {
    // The same code picks the case and is passed to `Get`, so each case must read into the C++
    // type that belongs to its code. A new case has to keep that pairing.
    const EVyxType code = type.GetType();
    switch (code) {
        case eVyxChar:
            tape.Int(Read<signed char>(property, code));
            return;
        case eVyxUChar:
            tape.UInt(Read<unsigned char>(property, code));
            return;
        case eVyxShort:
            tape.Int(Read<short>(property, code));
            return;
        case eVyxUShort:
            tape.UInt(Read<unsigned short>(property, code));
            return;
        case eVyxUInt:
            tape.UInt(Read<unsigned int>(property, code));
            return;
        // A time is written as its raw 64-bit integer, with no conversion to seconds or frames.
        case eVyxLongLong:
        case eVyxTime:
            tape.Int(Read<long long>(property, code));
            return;
        case eVyxULongLong:
            tape.UInt(Read<unsigned long long>(property, code));
            return;
        // An enum is written as its number, not as the name of the choice.
        case eVyxInt:
        case eVyxEnum:
            tape.Int(Read<int>(property, code));
            return;
        case eVyxBool:
            tape.Bool(Read<bool>(property, code));
            return;
        // Floats have their own call rather than being widened for `Real`: as a double, 0.1f is
        // about 0.10000000149.
        case eVyxFloat:
            tape.Float(Read<float>(property, code));
            return;
        case eVyxDouble:
            tape.Real(Read<double>(property, code));
            return;
        case eVyxDouble2:
            WriteReals(Read<vyxDouble2>(property, code).mData, 2, tape);
            return;
        case eVyxDouble3:
            WriteReals(Read<vyxDouble3>(property, code).mData, 3, tape);
            return;
        case eVyxDouble4:
            WriteReals(Read<vyxDouble4>(property, code).mData, 4, tape);
            return;
        // Written as four arrays of four numbers, one for each first index of the matrix, not as a
        // flat list of 16.
        case eVyxDouble4x4: {
            const vyxDouble44 matrix = Read<vyxDouble44>(property, code);
            tape.BeginArray();
            for (int row = 0; row < 4; ++row)
                WriteReals(matrix[row].mData, 4, tape);
            tape.End();
            return;
        }
        case eVyxString:
            tape.Text(Read<KString>(property, code).String());
            return;
        case eVyxBlob: {
            const vyxBlob blob = Read<vyxBlob>(property, code);
            tape.String(EncodeBase64(blob.Access(), static_cast<std::size_t>(blob.Size())));
            return;
        }
        // The unit is left out when its name is empty, so a reader must accept an object with
        // "value" alone.
        case eVyxDistance: {
            const vyxDistance distance = Read<vyxDistance>(property, code);
            tape.BeginObject();
            tape.Key("value");
            tape.Real(distance.value());
            if (!distance.unitName().IsEmpty()) {
                tape.Key("unit");
                tape.Text(distance.unitName().String());
            }
            tape.End();
            return;
        }
        // An array even for a single entry; a count of 0 gives [].
        case eVyxURI: {
            const vyxURI uri = Read<vyxURI>(property, code);
            tape.BeginArray();
            for (int i = 0; i < uri.GetCount(); ++i)
                tape.Text(uri.GetURI(i).String());
            tape.End();
            return;
        }
        // The list is a named local so that it outlives the loop; a temporary inside the range
        // expression could be destroyed before its first item is read.
        case eVyxStringList: {
            const vyxStringList list = Read<vyxStringList>(property, code);
            tape.BeginArray();
            for (const KString& item : list.Items())
                tape.Text(item.String());
            tape.End();
            return;
        }
        case eVyxColor4List: {
            const vyxColor4List list = Read<vyxColor4List>(property, code);
            tape.BeginArray();
            for (const auto& colour : list.Items())
                WriteReals(colour.mData, 4, tape);
            tape.End();
            return;
        }
        case eVyxScalarList: {
            const vyxScalarList list = Read<vyxScalarList>(property, code);
            tape.BeginArray();
            for (double item : list.Items())
                tape.Real(item);
            tape.End();
            return;
        }
        case eVyxIntegerList: {
            const vyxIntegerList list = Read<vyxIntegerList>(property, code);
            tape.BeginArray();
            for (int item : list.Items())
                tape.Int(item);
            tape.End();
            return;
        }
        // A type without a case still records one value, so a key the caller has already written
        // is not left without one.
        default:
            tape.Null();
            return;
    }
}

// Writes the named bits in the order of `kFlagNames`, then whatever bits are left as one number.
// If the table named only bits 1 and 2, flags of 7 would give two names followed by 4. Flags of 0
// give [].
template <typename Out>
void WriteFlagsTo(unsigned int flags, Out& tape) {
    tape.BeginArray();
    unsigned int rest = flags;
    for (const FlagName& flag : kFlagNames) {
        // Tests `flags`, not `rest`, so clearing a bit for one table entry cannot hide a later
        // entry that shares it.
        if (flags & flag.bit) {
            tape.String(flag.name);
            rest &= ~flag.bit;
        }
    }
    if (rest != 0)
        tape.UInt(rest);
    tape.End();
}

}  // namespace

void WriteValue(const KVyxProperty& property, const KVyxDataType& type, JsonTape& tape) {
    WriteValueTo(property, type, tape);
}

void WriteValue(const KVyxProperty& property, const KVyxDataType& type, JsonTape::Line& line) {
    WriteValueTo(property, type, line);
}

// Looks a type up by name and code together, since types can share a name and differ in code, and
// adds it when it is new. Returns null when the type cannot be stored; the caller must then write
// the name itself.
const DataTypeSpellings::Spelling* DataTypeSpellings::Of(const KVyxDataType& type) {
    const char* name = type.GetName();
    const EVyxType code = type.GetType();
    for (const Spelling& spelling : mSpellings) {
        if (spelling.name == name && spelling.code == code)
            return &spelling;
    }
    // The cap bounds both the memory and the linear search above. Types stored before it was
    // reached are still found.
    constexpr std::size_t kMostSpellings = 256;
    if (mSpellings.size() >= kMostSpellings || !IsValidUtf8(name))
        return nullptr;
    // The third field is true when looking the name up gives a different type, so that the name
    // alone would not identify this one.
    Spelling spelling{name, code, KVyxDataType::FromName(name) != type, std::string()};
    AppendJsonString(spelling.text, name);
    mSpellings.push_back(std::move(spelling));
    return &mSpellings.back();
}

// Needs an open object on `tape`. "type" always comes first, and "typeCode" follows only when the
// name does not lead back to the same type.
void WriteDataTypeMembers(const KVyxDataType& type, JsonTape& tape,
                          DataTypeSpellings& spellings) {
    tape.Key("type");
    const DataTypeSpellings::Spelling* spelling = spellings.Of(type);
    if (spelling != nullptr)
        tape.Spelled(spelling->text);
    else
        tape.Text(type.GetName());
    // Both branches ask the same question; a stored spelling already holds the answer and saves
    // the lookup by name.
    if (spelling != nullptr ? spelling->withCode : KVyxDataType::FromName(type.GetName()) != type) {
        tape.Key("typeCode");
        tape.Int(static_cast<int>(type.GetType()));
    }
}

void WriteFlags(unsigned int flags, JsonTape& tape) { WriteFlagsTo(flags, tape); }

void WriteFlags(unsigned int flags, JsonTape::Line& line) { WriteFlagsTo(flags, line); }

// Writes a plain string where one name is enough, and otherwise the encoded path. A top-level
// "Size" becomes a string, while a top-level "A|B", a name that is not valid UTF-8 or a property
// with a valid parent goes through `EncodePath`.
void WritePropertyName(const KVyxProperty& property, JsonTape& tape) {
    const KVyxProperty parent = property.GetParent();
    if (!parent.IsValid()) {
        // A top-level property (or the root): one name.
        const KString name = property.GetName();
        const std::string& text = name.String();
        if (text.find('|') == std::string::npos && IsValidUtf8(text)) {
            tape.String(text);
            return;
        }
    }
    tape.Value(EncodePath(PropertyPath(property)));
}

}  // namespace quenasset::io::detail
