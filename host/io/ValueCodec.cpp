// SPDX-License-Identifier: Apache-2.0
#include "io/detail/ValueCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

/// Most data types of their own one file may introduce.
constexpr std::size_t kMaxCustomDataTypes = 1024;

// The name goes in as it is, without escaping. `DecodeValue` puts off building this text until a
// message may need it.
std::string TypeLabel(const KVyxDataType& type) {
    return std::string("data type \"") + type.GetName() + "\"";
}

// ---- integers ---------------------------------------------------------------------------------

struct IntegerRange {
    EVyxType code;
    // Signed, as the lowest values are negative, while `high` is unsigned because the top of
    // `eVyxULongLong` does not fit a signed number. Comparisons with a signed value must therefore
    // deal with the sign first.
    long long low;
    unsigned long long high;
};

/// Ranges of the integer codes.
constexpr IntegerRange kIntegerRanges[] = {
    {eVyxChar, -128, 127},
    {eVyxUChar, 0, 255},
    {eVyxShort, -32768, 32767},
    {eVyxUShort, 0, 65535},
    {eVyxUInt, 0, 4294967295ULL},
    {eVyxLongLong, std::numeric_limits<long long>::min(),
     static_cast<unsigned long long>(std::numeric_limits<long long>::max())},
    {eVyxULongLong, 0, std::numeric_limits<unsigned long long>::max()},
    {eVyxInt, std::numeric_limits<int>::min(),
     static_cast<unsigned long long>(std::numeric_limits<int>::max())},
    {eVyxEnum, std::numeric_limits<int>::min(),
     static_cast<unsigned long long>(std::numeric_limits<int>::max())},
    {eVyxTime, std::numeric_limits<long long>::min(),
     static_cast<unsigned long long>(std::numeric_limits<long long>::max())},
};

// Null means that the code is not an integer code, which `DecodeValue` uses to choose its branch.
// The entry for `eVyxInt` must stay in the table, because two callers dereference its result
// without a test.
const IntegerRange* RangeOf(EVyxType code) {
    for (const IntegerRange& range : kIntegerRanges) {
        if (range.code == code)
            return &range;
    }
    return nullptr;
}

/// A whole number within `range`: `negative` tells the sign, `magnitude` holds the value
/// (two's complement for negative values).
struct Whole {
    bool negative;
    // The value widened to 64 bits, so -1 is held as 18446744073709551615. Casting to the narrower
    // type of the property gives -1 back.
    std::uint64_t bits;
};

// Returns the number if it fits and otherwise ends in `Fail`, which is relied on not to return.
// Two messages are possible: one for something that is no number, such as a text, and one for a
// number that does not fit. A number written with a fraction or exponent, even 3.0, gets the
// second.
Whole DecodeWhole(const JsonPath& path, const Json& value, const IntegerRange& range,
                  const std::string& what, const std::string& typeLabel) {
    // Unsigned comes first because `is_number_integer` is true for unsigned numbers as well, and
    // reading a large one as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v <= range.high)
            return Whole{false, v};
    } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        // A negative value needs to pass the lower bound alone. Cast to unsigned it would look
        // huge and fail the upper one.
        if (v >= range.low && (v < 0 || static_cast<std::uint64_t>(v) <= range.high)) {
            return Whole{v < 0, static_cast<std::uint64_t>(v)};
        }
    } else if (!value.is_number_float()) {
        Fail(path, what + " of " + typeLabel + " must be a whole number, not " + KindName(value));
    }
    Fail(path, "value " + Describe(value) + " does not fit " + typeLabel + " (whole numbers from " +
                   std::to_string(range.low) + " to " + std::to_string(range.high) + ")");
}

/// `v` as the float it rounds to; false when it is finite and rounds past the largest float.
/// (The text written for a float is its shortest, which for the largest float reads back as a
/// double a little above it.)
bool RoundsToFloat(double v, float& out) {
    constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
    // Half a last place above the largest float: from here on a double rounds to infinity.
    constexpr double kHalfwayToInfinity = 0x1.ffffffp+127;
    const double magnitude = std::fabs(v);
    // NaN and the infinities skip both range tests and reach the plain cast, which keeps them. On
    // false, `out` is left as it was.
    if (std::isfinite(v) && magnitude >= kHalfwayToInfinity)
        return false;
    // 3.4028235e38, the shortest text of the largest float, reads back slightly above `kLargest`
    // but below the halfway point. It is set to the largest float by hand, since C++ does not
    // define the cast for a value outside the float range.
    if (std::isfinite(v) && magnitude > kLargest) {
        out = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    } else {
        out = static_cast<float>(v);
    }
    return true;
}

/// The whole number `value` when it is one within `range` (what `DecodeWhole` takes without a
/// message).
bool FitsWhole(const Json& value, const IntegerRange& range, Whole& whole) {
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        // Written even when the answer is false, so the caller must not use `whole` then. The
        // bounds tested here have to stay the same as in `DecodeWhole`, or a value could be
        // written that the other would refuse.
        whole = Whole{false, v};
        return v <= range.high;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        whole = Whole{v < 0, static_cast<std::uint64_t>(v)};
        return v >= range.low && (v < 0 || static_cast<std::uint64_t>(v) <= range.high);
    }
    return false;
}

/// The numbers of an array of `count` numbers into `out`; false (nothing said) for anything
/// else, which `DecodeDoubles` then names.
bool AllNumbers(const Json& value, double* out, int count) {
    if (!value.is_array() || static_cast<int>(value.size()) != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const Json& item = value[static_cast<std::size_t>(i)];
        // Stops at the first element that is no number, with `out` perhaps partly filled. For [1,
        // "NaN", 3] that happens at the second element, and the caller then decodes the array
        // again with `DecodeDoubles`, which accepts the text.
        if (!item.is_number())
            return false;
        out[i] = item.get<double>();
    }
    return true;
}

// The signedness of `T` decides whether the JSON number is kept as signed or unsigned.
template <typename T>
Json WholeJson(T value) {
    return Json(value);
}

// ---- reading and writing through the SDK ------------------------------------------------------

template <typename T>
T Read(const KVyxProperty& property, EVyxType code) {
    // Starts from an empty value, because the result of `Get` is not looked at. `T` must be the
    // C++ type that belongs to `code`.
    T value{};
    property.Get(&value, code);
    return value;
}

// As in `Read`, `T` has to match `code`. A refusal by the property becomes an error at the current
// path, so a value is not lost silently.
template <typename T>
void Write(const JsonPath& path, KVyxProperty& property, EVyxType code, const T& value) {
    if (!property.Set(&value, code, false))
        Fail(path, "the property refused the value");
}

// Goes through `EncodeDouble` so that a NaN or infinity inside a vector is written as text, since
// JSON has no number for it.
Json DoubleArray(const double* values, int count) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(EncodeDouble(values[i]));
    return out;
}

// The slower partner of `AllNumbers`. It puts the index of each element on the path, so a message
// points at the element, and it takes the texts for NaN and the infinities.
void DecodeDoubles(JsonPath& path, const Json& value, double* out, int count,
                   const std::string& typeLabel) {
    if (!value.is_array() || static_cast<int>(value.size()) != count) {
        Fail(path, "value of " + typeLabel + " must be an array of " + std::to_string(count) +
                       " numbers");
    }
    for (int i = 0; i < count; ++i) {
        PathScope scope(path, static_cast<std::size_t>(i));
        out[i] = DecodeDouble(path, value[static_cast<std::size_t>(i)], "element of " + typeLabel);
    }
}

}  // namespace

// ---- data types -------------------------------------------------------------------------------

void WriteDataType(const KVyxDataType& type, Json& entry) {
    entry["type"] = TextToJson(type.GetName());
    // The code is added when the name alone would not lead back to an equal type. `ReadDataType`
    // depends on this: without a code it accepts known names and nothing else.
    if (KVyxDataType::FromName(type.GetName()) != type) {
        entry["typeCode"] = static_cast<int>(type.GetType());
    }
}

// With no code, the name must be one the SDK knows. With a code, the pair is first compared with
// the known type of that name, and if they differ a type is built from name and code. The caller
// owns `customNames` and passes the same list for the whole file, so that names are shared and the
// limit counts across it.
KVyxDataType ReadDataType(JsonPath& path, const Json& type, const Json* typeCode,
                          std::vector<std::string>& customNames) {
    std::string name;
    {
        PathScope scope(path, "type");
        name = ExpectName(path, type, "the data type");
        if (name.empty())
            Fail(path, "the data type may not be empty");
    }
    if (typeCode == nullptr) {
        const KVyxDataType known = KVyxDataType::FromName(name.c_str());
        if (!known.IsValid()) {
            PathScope scope(path, "type");
            Fail(path, "unknown data type \"" + name + "\"");
        }
        return known;
    }
    PathScope scope(path, "typeCode");
    const long long code = ExpectInteger(path, *typeCode, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max(), "the type code");
    const KVyxDataType wanted(static_cast<EVyxType>(code), name.c_str());
    const KVyxDataType known = KVyxDataType::FromName(name.c_str());
    // A code that merely repeats what the name already says gives the known type and takes no
    // place in `customNames`.
    if (known == wanted)
        return known;
    // A data type of its own: its name must outlive the properties made with it, which the SDK
    // ensures by keeping a copy; until then it lives in `customNames`.
    auto found = std::find(customNames.begin(), customNames.end(), name);
    if (found == customNames.end()) {
        // Counts different names, so a name that is already listed can be used again when the list
        // is full. The 1025th new name fails.
        if (customNames.size() >= kMaxCustomDataTypes) {
            Fail(path, "more than " + std::to_string(kMaxCustomDataTypes) +
                           " data types of their own in one file");
        }
        customNames.push_back(name);
        found = customNames.end() - 1;
    }
    // The pointer leads into the string held by `customNames`. Adding another name may make the
    // vector grow and move its strings, so the type should be put to use before the next call.
    return KVyxDataType(static_cast<EVyxType>(code), found->c_str());
}

// Decides by the code alone; the name of the type plays no part.
bool HoldsValue(const KVyxDataType& type) { return vyxIsValueType(type.GetType()); }

// ---- values -----------------------------------------------------------------------------------

Json EncodeDouble(double value) {
    // JSON has no number for NaN or the infinities, so they become texts, spelled exactly as
    // `DecodeDouble` expects them.
    if (std::isnan(value))
        return Json("NaN");
    if (std::isinf(value))
        return Json(value > 0 ? "Infinity" : "-Infinity");
    return Json(value);
}

Json EncodeFloat(float value) {
    // Handled first, because `std::to_chars` would write "inf" or "nan" instead of the texts used
    // in the files.
    if (!std::isfinite(value))
        return EncodeDouble(static_cast<double>(value));
    // The shortest text that reads back as this float, kept as the double it spells, so that
    // 0.8f is written "0.8" rather than "0.800000011920929".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double spelled = 0.0;
    // Reads up to `written.ptr`, as `std::to_chars` puts no terminating zero into the buffer.
    const auto read = std::from_chars(buffer, written.ptr, spelled);
    // If either conversion fails, or the double does not turn back into the same float, the plain
    // widened value is used: longer text, but the exact number.
    if (written.ec != std::errc() || read.ec != std::errc() ||
        static_cast<float>(spelled) != value) {
        spelled = static_cast<double>(value);
    }
    return Json(spelled);
}

// Takes integers as well, so 3 is read as 3.0. The three texts must match letter for letter; "nan"
// or "inf" is refused with a message that quotes it.
double DecodeDouble(const JsonPath& path, const Json& value, const std::string& what) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    Fail(path, what + " must be a number or \"NaN\", \"Infinity\", \"-Infinity\", not " +
                   (value.is_string() ? "\"" + value.get<std::string>() + "\""
                                      : std::string(KindName(value))));
}

// The code of `type` chooses both the C++ type that is read and the JSON shape that is written.
// `DecodeValue` expects the same shapes, so a change to one needs the same change to the other.
Json EncodeValue(const KVyxProperty& property, const KVyxDataType& type) {
    const EVyxType code = type.GetType();
    switch (code) {
        case eVyxChar:
            // The small integer types are read at their own width and then widened. Reading them
            // straight into an `int` would not match the code handed to `Get`.
            return WholeJson(static_cast<int>(Read<signed char>(property, code)));
        case eVyxUChar:
            return WholeJson(static_cast<unsigned>(Read<unsigned char>(property, code)));
        case eVyxShort:
            return WholeJson(static_cast<int>(Read<short>(property, code)));
        case eVyxUShort:
            return WholeJson(static_cast<unsigned>(Read<unsigned short>(property, code)));
        case eVyxUInt:
            return WholeJson(Read<unsigned int>(property, code));
        case eVyxLongLong:
        // A time is written as its plain 64-bit count, and `DecodeValue` reads it back through the
        // same integer range as `eVyxLongLong`.
        case eVyxTime:
            return WholeJson(Read<long long>(property, code));
        case eVyxULongLong:
            return WholeJson(Read<unsigned long long>(property, code));
        case eVyxInt:
        case eVyxEnum:
            return WholeJson(Read<int>(property, code));
        case eVyxBool:
            return Json(Read<bool>(property, code));
        case eVyxFloat:
            return EncodeFloat(Read<float>(property, code));
        case eVyxDouble:
            return EncodeDouble(Read<double>(property, code));
        case eVyxDouble2:
            return DoubleArray(Read<vyxDouble2>(property, code).mData, 2);
        case eVyxDouble3:
            return DoubleArray(Read<vyxDouble3>(property, code).mData, 3);
        case eVyxDouble4:
            return DoubleArray(Read<vyxDouble4>(property, code).mData, 4);
        // Written as four arrays of four numbers, one for each `matrix[row]`. `DecodeValue` fills
        // the rows in the same order.
        case eVyxDouble4x4: {
            const vyxDouble44 matrix = Read<vyxDouble44>(property, code);
            Json rows = Json::array();
            for (int row = 0; row < 4; ++row)
                rows.push_back(DoubleArray(matrix[row].mData, 4));
            return rows;
        }
        case eVyxString:
            return TextToJson(Read<KString>(property, code).String());
        case eVyxBlob: {
            // The blob is held in a local so that the bytes `Access` points to are still there
            // while they are encoded.
            const vyxBlob blob = Read<vyxBlob>(property, code);
            return Json(EncodeBase64(blob.Access(), static_cast<std::size_t>(blob.Size())));
        }
        case eVyxDistance: {
            const vyxDistance distance = Read<vyxDistance>(property, code);
            Json out = Json::object();
            out["value"] = EncodeDouble(distance.value());
            // An empty unit is left out, and `DecodeValue` takes a missing "unit" as the empty
            // text, so the value survives the round trip.
            if (!distance.unitName().IsEmpty())
                out["unit"] = TextToJson(distance.unitName().String());
            return out;
        }
        case eVyxURI: {
            const vyxURI uri = Read<vyxURI>(property, code);
            Json out = Json::array();
            for (int i = 0; i < uri.GetCount(); ++i)
                out.push_back(TextToJson(uri.GetURI(i).String()));
            return out;
        }
        case eVyxStringList: {
            Json out = Json::array();
            // The list has a name because the loop walks `Items()`. In a chained
            // `Read(...).Items()` the temporary list would be destroyed before the first pass
            // under the rules before C++23. The other list cases do the same.
            const vyxStringList list = Read<vyxStringList>(property, code);
            for (const KString& item : list.Items()) {
                out.push_back(TextToJson(item.String()));
            }
            return out;
        }
        case eVyxColor4List: {
            Json out = Json::array();
            const vyxColor4List list = Read<vyxColor4List>(property, code);
            for (const auto& colour : list.Items()) {
                // One array of four numbers for each colour, so the result is an array of arrays.
                out.push_back(DoubleArray(colour.mData, 4));
            }
            return out;
        }
        case eVyxScalarList: {
            Json out = Json::array();
            const vyxScalarList list = Read<vyxScalarList>(property, code);
            for (double item : list.Items()) {
                out.push_back(EncodeDouble(item));
            }
            return out;
        }
        case eVyxIntegerList: {
            Json out = Json::array();
            const vyxIntegerList list = Read<vyxIntegerList>(property, code);
            for (int item : list.Items())
                out.push_back(item);
            return out;
        }
        // A code without a case gives JSON null rather than an error. `DecodeValue` does fail for
        // such a code.
        default:
            return Json();
    }
}

namespace {

// Returns true or ends in `Fail`, so that it can stand last in the `&&` chains of
// `DecodePlainScalar`. It adds the step "value" itself, because the path given there still ends at
// the item around the value.
template <typename T>
bool WritePlain(JsonPath& path, KVyxProperty& property, EVyxType code, const T& value) {
    if (!property.Set(&value, code, false)) {
        PathScope scope(path, "value");
        Fail(path, "the property refused the value");
    }
    return true;
}

}  // namespace

// A short way for the commonest scalars that needs no `Json` value. False means that nothing was
// written and no error was raised: the kind does not suit the code, the number is out of range, or
// the code has no case here. A property that refuses the value still fails with an error.
bool DecodePlainScalar(JsonPath& path, const PlainItem& item, KVyxProperty& property,
                       EVyxType code) {
    // What `Json::get<double>` gives for each kind of number.
    auto number = [&]() {
        if (item.kind == PlainItem::kUnsigned)
            return static_cast<double>(item.bits);
        // The bits must pass through the signed type first. -2 is held as 18446744073709551614,
        // and converting that directly would give about 1.8e19.
        if (item.kind == PlainItem::kInteger)
            return static_cast<double>(static_cast<std::int64_t>(item.bits));
        double value = 0;
        // A float item carries the bit pattern of a double, not a whole number. Copying the bytes
        // reads it without breaking the aliasing rules.
        std::memcpy(&value, &item.bits, sizeof(value));
        return value;
    };
    // Has to be tested before `number()` is called, which treats any kind other than the two
    // integer ones as a double.
    const bool isNumber = item.kind == PlainItem::kUnsigned || item.kind == PlainItem::kInteger ||
                          item.kind == PlainItem::kFloat;
    switch (code) {
        case eVyxDouble:
            return isNumber && WritePlain(path, property, code, number());
        case eVyxFloat: {
            float rounded = 0;
            // The order matters: `rounded` is set by `RoundsToFloat`, and the write happens only
            // after that has succeeded. 1e39 stops there and gives false.
            return isNumber && RoundsToFloat(number(), rounded) &&
                   WritePlain(path, property, code, rounded);
        }
        case eVyxBool:
            return item.kind == PlainItem::kBool &&
                   WritePlain(path, property, code, item.bits != 0);
        case eVyxInt: {
            // As `FitsWhole` takes it: whole numbers within the range, given as integers.
            const IntegerRange& range = *RangeOf(eVyxInt);
            // Computed before the kind is known. An unsigned value too large for the signed type
            // would turn negative here, but it is then tested through `item.bits` and refused:
            // 3000000000 is above 2147483647, so `fits` is false.
            const auto whole = static_cast<std::int64_t>(item.bits);
            const bool fits =
                item.kind == PlainItem::kUnsigned
                    ? item.bits <= range.high
                    : item.kind == PlainItem::kInteger && whole >= range.low &&
                          (whole < 0 || static_cast<std::uint64_t>(whole) <= range.high);
            return fits && WritePlain(path, property, code, static_cast<int>(whole));
        }
        default:
            return false;
    }
}

// Works in three stages. Common types with plain input are written at once, integer codes follow
// through their range, and the last switch handles the rest along with the input the first stage
// passed over. Each path ends in a write or in `Fail`, and the property is not touched before the
// whole value has been decoded.
void DecodeValue(JsonPath& path, const Json& value, KVyxProperty& property,
                 const KVyxDataType& type) {
    const EVyxType code = type.GetType();
    // The values files hold most, read without composing the messages they do not need.
    switch (code) {
        case eVyxDouble:
            if (value.is_number()) {
                Write(path, property, code, value.get<double>());
                return;
            }
            break;
        case eVyxFloat: {
            float rounded = 0;
            // A number too large for a float also breaks out of this switch. The later `eVyxFloat`
            // case decodes it again in order to compose the message.
            if (value.is_number() && RoundsToFloat(value.get<double>(), rounded)) {
                Write(path, property, code, rounded);
                return;
            }
            break;
        }
        case eVyxBool:
            if (value.is_boolean()) {
                Write(path, property, code, value.get<bool>());
                return;
            }
            break;
        case eVyxDouble2: {
            // May be left partly filled when `AllNumbers` gives up. It is dropped then, and the
            // later case starts with a vector of its own.
            vyxDouble2 v;
            if (AllNumbers(value, v.mData, 2)) {
                Write(path, property, code, v);
                return;
            }
            break;
        }
        case eVyxDouble3: {
            vyxDouble3 v;
            if (AllNumbers(value, v.mData, 3)) {
                Write(path, property, code, v);
                return;
            }
            break;
        }
        case eVyxDouble4: {
            vyxDouble4 v;
            if (AllNumbers(value, v.mData, 4)) {
                Write(path, property, code, v);
                return;
            }
            break;
        }
        default:
            break;
    }
    // Integer codes are finished inside this block, as each case of its switch returns. That is
    // why the last switch has no cases for them.
    if (const IntegerRange* range = RangeOf(code)) {
        Whole whole{false, 0};
        // `DecodeWhole` is called for its message, since it applies the same bounds. The type
        // label is therefore built for refused values alone.
        if (!FitsWhole(value, *range, whole))
            whole = DecodeWhole(path, value, *range, "value", TypeLabel(type));
        switch (code) {
            case eVyxChar:
                // The casts keep the low bits, and the range check before them makes sure that
                // nothing else is lost. For `eVyxShort`, -5 is held as 18446744073709551611 and
                // becomes -5 again.
                Write(path, property, code, static_cast<signed char>(whole.bits));
                return;
            case eVyxUChar:
                Write(path, property, code, static_cast<unsigned char>(whole.bits));
                return;
            case eVyxShort:
                Write(path, property, code, static_cast<short>(whole.bits));
                return;
            case eVyxUShort:
                Write(path, property, code, static_cast<unsigned short>(whole.bits));
                return;
            case eVyxUInt:
                Write(path, property, code, static_cast<unsigned int>(whole.bits));
                return;
            case eVyxULongLong:
                Write(path, property, code, static_cast<unsigned long long>(whole.bits));
                return;
            case eVyxInt:
            // An enum is stored as an `int` and checked against the same range. Whether the number
            // names an existing entry of the enum is not tested here.
            case eVyxEnum:
                Write(path, property, code,
                      static_cast<int>(static_cast<std::int64_t>(whole.bits)));
                return;
            // Serves `eVyxLongLong` and `eVyxTime`. A code newly added to `kIntegerRanges` would
            // also end up here and be written as a `long long`, so a narrower one needs its own
            // case.
            default:
                Write(path, property, code, static_cast<long long>(whole.bits));
                return;
        }
    }
    // From here on the label is likely to be needed, so it is built once for all the cases below.
    const std::string label = TypeLabel(type);
    switch (code) {
        case eVyxBool:
            if (!value.is_boolean()) {
                Fail(path, "value of " + label + " must be true or false, not " + KindName(value));
            }
            Write(path, property, code, value.get<bool>());
            return;
        case eVyxFloat: {
            // Reached by two kinds of input: something that is not a number, which may be one of
            // the three texts, and a number that rounds past the largest float. "Infinity" is
            // accepted, while 1e39 fails below.
            const double v = DecodeDouble(path, value, "value of " + label);
            float rounded = 0;
            if (!RoundsToFloat(v, rounded)) {
                Fail(path, "value " + Describe(value) + " does not fit " + label +
                               " (numbers up to 3.40282e+38 in magnitude)");
            }
            Write(path, property, code, rounded);
            return;
        }
        case eVyxDouble:
            Write(path, property, code, DecodeDouble(path, value, "value of " + label));
            return;
        case eVyxDouble2: {
            vyxDouble2 v;
            // Gets here when the array has the wrong length or holds something that is no plain
            // number. [0, "Infinity"] is accepted for two elements; [0, null] fails with the path
            // at index 1.
            DecodeDoubles(path, value, v.mData, 2, label);
            Write(path, property, code, v);
            return;
        }
        case eVyxDouble3: {
            vyxDouble3 v;
            DecodeDoubles(path, value, v.mData, 3, label);
            Write(path, property, code, v);
            return;
        }
        case eVyxDouble4: {
            vyxDouble4 v;
            DecodeDoubles(path, value, v.mData, 4, label);
            Write(path, property, code, v);
            return;
        }
        case eVyxDouble4x4: {
            if (!value.is_array() || value.size() != 4) {
                Fail(path, "value of " + label + " must be an array of 4 rows of 4 numbers");
            }
            vyxDouble44 matrix;
            for (std::size_t row = 0; row < 4; ++row) {
                PathScope scope(path, row);
                // Tested here so that the message speaks of a row; `DecodeDoubles` would speak of
                // the whole value. With the row on the path and the column added by
                // `DecodeDoubles`, a bad number is located by both.
                if (!value[row].is_array() || value[row].size() != 4) {
                    Fail(path, "row of " + label + " must be an array of 4 numbers");
                }
                DecodeDoubles(path, value[row], matrix[static_cast<int>(row)].mData, 4, label);
            }
            Write(path, property, code, matrix);
            return;
        }
        case eVyxString: {
            const std::string text = ExpectText(path, value, ("value of " + label).c_str());
            Write(path, property, code, KString(text));
            return;
        }
        case eVyxBlob: {
            if (!value.is_string()) {
                Fail(path,
                     "value of " + label + " must be a base64 string, not " + KindName(value));
            }
            std::string bytes;
            // The decoded bytes may include zeros, so from here on the size is taken from `bytes`
            // and not from a terminator.
            if (!DecodeBase64(value.get_ref<const std::string&>(), bytes)) {
                Fail(path, "value of " + label + " is not valid base64");
            }
            // The blob takes its size as an `int`. Without this test a larger size would be cut
            // short or turn negative in the cast below.
            if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
                Fail(path, "value of " + label + " is too large");
            }
            Write(path, property, code, vyxBlob(bytes.data(), static_cast<int>(bytes.size())));
            return;
        }
        case eVyxDistance: {
            if (!value.is_object()) {
                Fail(path, "value of " + label +
                               " must be an object {\"value\": number, \"unit\": text}, not " +
                               KindName(value));
            }
            // Comes before the values are read, so that a misspelled "unit" is not mistaken for a
            // missing one.
            CheckKeys(path, value, {"value", "unit"});
            const Json* number = Member(value, "value");
            if (number == nullptr)
                Fail(path, "value of " + label + " needs \"value\"");
            double v = 0.0;
            {
                PathScope scope(path, "value");
                v = DecodeDouble(path, *number, "distance value");
            }
            // Stays empty when "unit" is missing, which matches the way `EncodeValue` leaves out
            // an empty unit.
            std::string unit;
            if (const Json* unitValue = Member(value, "unit")) {
                PathScope scope(path, "unit");
                unit = ExpectName(path, *unitValue, "the unit");
            }
            Write(path, property, code, vyxDistance(v, unit.c_str()));
            return;
        }
        case eVyxURI:
        // Both types are arrays of texts in the file, so they share the loop and the messages. Of
        // the two containers declared below, the one that `code` selects is filled and written;
        // the other stays empty.
        case eVyxStringList: {
            if (!value.is_array()) {
                Fail(path,
                     "value of " + label + " must be an array of texts, not " + KindName(value));
            }
            vyxURI uri;
            vyxStringList list;
            // An empty array passes through without an element and writes an empty list. The same
            // holds for the other list types.
            for (std::size_t i = 0; i < value.size(); ++i) {
                PathScope scope(path, i);
                const KString text(ExpectText(path, value[i], ("element of " + label).c_str()));
                if (code == eVyxURI) {
                    uri.AddURI(text);
                } else {
                    list.Add(text);
                }
            }
            if (code == eVyxURI) {
                Write(path, property, code, uri);
            } else {
                Write(path, property, code, list);
            }
            return;
        }
        case eVyxColor4List: {
            if (!value.is_array()) {
                Fail(path,
                     "value of " + label + " must be an array of colours, not " + KindName(value));
            }
            vyxColor4List list;
            for (std::size_t i = 0; i < value.size(); ++i) {
                PathScope scope(path, i);
                vyxVectorTemplate4<double> colour;
                // The index of the colour is already on the path and `DecodeDoubles` adds that of
                // the component, so a bad number in the second colour is reported under index 1.
                DecodeDoubles(path, value[i], colour.mData, 4, label + " element");
                list.Add(colour);
            }
            Write(path, property, code, list);
            return;
        }
        case eVyxScalarList: {
            if (!value.is_array()) {
                Fail(path,
                     "value of " + label + " must be an array of numbers, not " + KindName(value));
            }
            vyxScalarList list;
            for (std::size_t i = 0; i < value.size(); ++i) {
                PathScope scope(path, i);
                // Accepts the texts for NaN and the infinities, as `EncodeValue` may have written
                // them into the list.
                list.Add(DecodeDouble(path, value[i], "element of " + label));
            }
            Write(path, property, code, list);
            return;
        }
        case eVyxIntegerList: {
            if (!value.is_array()) {
                Fail(path, "value of " + label + " must be an array of whole numbers, not " +
                               KindName(value));
            }
            // The elements are plain `int`s, so they borrow the range of `eVyxInt`, although the
            // list's own code is not in the table.
            const IntegerRange& range = *RangeOf(eVyxInt);
            vyxIntegerList list;
            for (std::size_t i = 0; i < value.size(); ++i) {
                PathScope scope(path, i);
                const Whole whole = DecodeWhole(path, value[i], range, "element", label);
                list.Add(static_cast<int>(static_cast<std::int64_t>(whole.bits)));
            }
            Write(path, property, code, list);
            return;
        }
        // Where `EncodeValue` writes null for a code it has no case for, reading one is an error.
        default:
            Fail(path, label + " holds no value");
    }
}

namespace {
template <typename T>
void SetDefault(KVyxProperty& property, EVyxType code) {
    const T value{};
    // Unlike `Write`, this ignores a refusal, as there is no JSON path at which to report one.
    property.Set(&value, code, false);
}
}  // namespace

// Types that are objects of their own are reset with an empty object of exactly that type, since
// the property reads the value as that type. A new code of this sort needs its own case and must
// not reach the default.
void ResetValue(KVyxProperty& property, const KVyxDataType& type) {
    const EVyxType code = type.GetType();
    switch (code) {
        case eVyxString:
            SetDefault<KString>(property, code);
            return;
        case eVyxBlob:
            SetDefault<vyxBlob>(property, code);
            return;
        case eVyxDistance:
            SetDefault<vyxDistance>(property, code);
            return;
        case eVyxURI:
            SetDefault<vyxURI>(property, code);
            return;
        case eVyxStringList:
            SetDefault<vyxStringList>(property, code);
            return;
        case eVyxColor4List:
            SetDefault<vyxColor4List>(property, code);
            return;
        case eVyxScalarList:
            SetDefault<vyxScalarList>(property, code);
            return;
        case eVyxIntegerList:
            SetDefault<vyxIntegerList>(property, code);
            return;
        default:
            // Zeroes are the default of every other code; the largest of their layouts.
            if (vyxIsValueType(code))
                SetDefault<vyxDouble44>(property, code);
            return;
    }
}

// ---- flags ------------------------------------------------------------------------------------

Json EncodeFlags(unsigned int flags) {
    Json out = Json::array();
    // Starts with all the bits and loses those that have a name. What remains is added as one
    // number at the end, so no bit is lost. If just bits 1 and 2 had names, 7 would give both
    // names followed by 4.
    unsigned int rest = flags;
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            out.push_back(flag.name);
            rest &= ~flag.bit;
        }
    }
    // No flags at all gives an empty array, with no 0 added. `DecodeFlags` reads that back as 0.
    if (rest != 0)
        out.push_back(rest);
    return out;
}

// Takes a single number, or an array in which names and numbers may be mixed, as `EncodeFlags`
// writes them. The entries are joined by OR, so their order and repeated entries make no
// difference.
unsigned int DecodeFlags(JsonPath& path, const Json& value) {
    if (value.is_number()) {
        // The upper limit is the largest 32-bit value, so the cast to `unsigned int` loses
        // nothing.
        return static_cast<unsigned int>(
            ExpectInteger(path, value, 0, 0xFFFFFFFFLL, "the flag word"));
    }
    if (!value.is_array()) {
        Fail(path, std::string("flags must be a list of flag names or an integer, not ") +
                       KindName(value));
    }
    unsigned int flags = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        PathScope scope(path, i);
        const Json& item = value[i];
        if (item.is_number()) {
            flags |=
                static_cast<unsigned int>(ExpectInteger(path, item, 0, 0xFFFFFFFFLL, "a flag"));
            continue;
        }
        const std::string& name = ExpectString(path, item, "a flag");
        const auto* found = std::find_if(std::begin(kFlagNames), std::end(kFlagNames),
                                         [&](const FlagName& flag) { return name == flag.name; });
        // An unknown name is an error, since skipping it would drop a flag without notice.
        if (found == std::end(kFlagNames))
            Fail(path, "unknown flag \"" + name + "\"");
        flags |= found->bit;
    }
    return flags;
}

// ---- property names ---------------------------------------------------------------------------

std::vector<std::string> PropertyPath(const KVyxProperty& property) {
    std::vector<std::string> parts;
    // Climbs from the property towards the root, which is left out because `FindByPath` starts
    // there. An invalid property or the root itself gives an empty path, which `FindByPath` does
    // not resolve.
    for (KVyxProperty p = property; p.IsValid() && !p.IsRoot(); p = p.GetParent()) {
        parts.push_back(p.GetName().String());
    }
    // The climb gathered the innermost name first, while the path is read from the outside in.
    std::reverse(parts.begin(), parts.end());
    return parts;
}

// Prefers one text with bars between the names and falls back to an array when that text would be
// ambiguous or is not valid UTF-8. The names "Cube" and "a|b" would join to "Cube|a|b" and be read
// back as three, so they are written as an array.
Json EncodePath(const std::vector<std::string>& parts) {
    bool plain = true;
    for (const std::string& part : parts) {
        if (part.find('|') != std::string::npos || !IsValidUtf8(part))
            plain = false;
    }
    if (plain)
        return Json(JoinPath(parts));
    Json out = Json::array();
    for (const std::string& part : parts)
        out.push_back(TextToJson(part));
    return out;
}

// The counterpart of `EncodePath`. Both forms give a list of names, and the tests at the end apply
// to both alike.
std::vector<std::string> DecodePath(JsonPath& path, const Json& value) {
    std::vector<std::string> parts;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::size_t start = 0;
        // For "a|b" the first pass finds the bar at 1, keeps "a" and moves `start` to 2; the
        // second finds no bar, keeps "b" and stops. "a|" gives "a" and an empty part, which is
        // refused below.
        for (;;) {
            const std::size_t bar = text.find('|', start);
            parts.push_back(
                text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            PathScope scope(path, i);
            parts.push_back(ExpectName(path, value[i], "a property name"));
        }
    } else {
        Fail(path, std::string("a property name must be a string or an array of names, not ") +
                       KindName(value));
    }
    // An empty array is what ends up here. An empty text gives one empty part and fails in the
    // loop instead.
    if (parts.empty())
        Fail(path, "a property name may not be empty");
    for (const std::string& part : parts) {
        if (part.empty())
            Fail(path, "property name \"" + JoinPath(parts) + "\" has an empty part");
        // `FindByPath` passes each name on as a C string, which would end at the zero and could
        // match another property.
        if (part.find('\0') != std::string::npos) {
            Fail(path, "a property name may not contain the zero character");
        }
    }
    return parts;
}

KVyxProperty FindByPath(const KVyxObject* object, const std::vector<std::string>& parts) {
    // An empty path is answered with an invalid property, as the loop would otherwise hand back
    // the root.
    if (object == nullptr || parts.empty())
        return KVyxProperty();
    KVyxProperty current = object->RootProperty;
    for (const std::string& part : parts) {
        // Goes down one level for each name. The first one that is missing ends the search, so a
        // partial match is not returned.
        current = current.Find(part.c_str(), true);
        if (!current.IsValid())
            return KVyxProperty();
    }
    return current;
}

// The bars inside names are not escaped, so the result cannot always be split again. `EncodePath`
// checks for them before it relies on this text, and `DecodePath` uses it in a message.
std::string JoinPath(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '|';
        out += parts[i];
    }
    return out;
}

}  // namespace quenasset::io::detail
