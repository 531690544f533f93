// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"

namespace quenasset_tool {

namespace {

constexpr int kBlobHexBytes = 32;

// Length of the valid UTF-8 sequence starting at `text[0]`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned int low = 0x80;
    unsigned int high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned int continuation = byte(i);
        const unsigned int min = i == 1 ? low : 0x80;
        const unsigned int max = i == 1 ? high : 0xBF;
        if (continuation < min || continuation > max)
            return 0;
    }
    return length;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned int>(byte));
    out += buffer;
}

/// Appends `value` as `std::to_chars` writes it: an integer in decimal, a floating-point number
/// as the shortest text that reads back as the same value.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

/// Writes `value` at `at` when it is, below 10,000 in magnitude, the double nearest to a decimal
/// of at most three places (0.458, 20, -1.5), as that decimal, and gives the end of what it
/// wrote; null, writing nothing, otherwise. That decimal is then the shortest text reading back as
/// `value` (any other text within the double's spacing has more digits), written in fixed
/// notation as `std::to_chars` writes it (its exponent form is never shorter at these
/// magnitudes), found without the digit search.
char* WriteShortDecimal(char* at, double value) {
    if (!(value > -10000.0 && value < 10000.0) || (value == 0.0 && std::signbit(value)))
        return nullptr;
    // The nearest number of thousandths, rounded half away from zero; it is the one only when
    // it gives the value back exactly.
    const double scaled = value * 1000.0;
    const auto thousandths = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (static_cast<double>(thousandths) / 1000.0 != value)
        return nullptr;
    char text[24];
    char* end = text + sizeof text;
    char* begin = end;
    unsigned long long magnitude = static_cast<unsigned long long>(
        thousandths < 0 ? -thousandths : thousandths);
    unsigned long long fraction = magnitude % 1000;
    magnitude /= 1000;
    if (fraction != 0) {
        int places = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        for (int i = 0; i < places; ++i) {
            *--begin = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        *--begin = '.';
    }
    do {
        *--begin = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (thousandths < 0)
        *--begin = '-';
    const auto length = static_cast<std::size_t>(end - begin);
    std::memcpy(at, begin, length);
    return at + length;
}

/// The most `WriteJsonDouble` writes.
constexpr std::size_t kDoubleText = 32;

/// Writes `value` at `at` (room for `kDoubleText` bytes) as `AppendJsonDouble` appends it; the
/// end of what it wrote.
char* SpellJsonDouble(char* at, double value) {
    const auto literal = [&](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    };
    if (std::isnan(value))
        return literal("\"NaN\"");
    if (std::isinf(value))
        return literal(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    if (char* end = WriteShortDecimal(at, value))
        return end;
    return std::to_chars(at, at + kDoubleText, value).ptr;
}

/// As `SpellJsonDouble`, the texts of the doubles spelled lately kept by their bits (scenes
/// repeat their values): one met again is copied.
char* WriteJsonDouble(char* at, double value) {
    struct Spelled {
        std::uint64_t bits;
        unsigned char size;  // 0: empty
        char text[23];
    };
    static_assert(sizeof(Spelled::text) < kDoubleText);
    thread_local Spelled spelled[256] = {};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Spelled& slot = spelled[(bits * 0x9E3779B97F4A7C15ULL) >> 56];
    if (slot.size != 0 && slot.bits == bits) {
        std::memcpy(at, slot.text, sizeof slot.text);
        return at + slot.size;
    }
    char* const end = SpellJsonDouble(at, value);
    const auto size = static_cast<std::size_t>(end - at);
    if (size <= sizeof slot.text) {
        slot.bits = bits;
        slot.size = static_cast<unsigned char>(size);
        std::memcpy(slot.text, at, size);
    }
    return end;
}

void AppendJsonFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        AppendJsonDouble(out, static_cast<double>(value));
        return;
    }
    AppendNumber(out, value);
}

void AppendJsonBool(std::string& out, bool value) { out += value ? "true" : "false"; }

/// Appends `count` items as a JSON array, each written by `appendItem(index)`.
template <typename AppendItem>
void AppendArray(std::string& out, int count, AppendItem appendItem) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        appendItem(i);
    }
    out += ']';
}

void AppendDoubles(std::string& out, const double* values, int count) {
    // Written whole, then appended at once.
    char text[16 * (kDoubleText + 1) + 2];
    char* at = text;
    const int written = count < 16 ? count : 16;
    *at++ = '[';
    for (int i = 0; i < written; ++i) {
        if (i > 0)
            *at++ = ',';
        at = WriteJsonDouble(at, values[i]);
    }
    out.append(text, static_cast<std::size_t>(at - text));
    for (int i = written; i < count; ++i) {
        out += ',';
        AppendJsonDouble(out, values[i]);
    }
    out += ']';
}

void AppendHex(std::string& out, const unsigned char* bytes, int count) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
}

template <typename T>
bool Read(const KVyxProperty& property, EVyxType type, T& value) {
    return property.Get(&value, type);
}

/// A value where its property keeps it, in the layout of its own value type
/// (`KVyxPropertyFacts::value`): read as `Get` with that type would copy it out.
struct InPlace {
    const void* at;
};

template <typename T>
bool Read(const InPlace& source, EVyxType, T& value) {
    if (source.at == nullptr)
        return false;
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(&value, source.at, sizeof value);
    } else {
        value = *static_cast<const T*>(source.at);
    }
    return true;
}

// A boolean is kept as a byte, 0 or not.
bool Read(const InPlace& source, EVyxType, bool& value) {
    if (source.at == nullptr)
        return false;
    value = *static_cast<const unsigned char*>(source.at) != 0;
    return true;
}

bool ReadDoubles(const KVyxProperty& property, EVyxType type, double* values, int) {
    return property.Get(values, type);
}

bool ReadDoubles(const InPlace& source, EVyxType, double* values, int count) {
    if (source.at == nullptr)
        return false;
    std::memcpy(values, source.at, sizeof(double) * static_cast<std::size_t>(count));
    return true;
}

/// Reads `property` as a `T` with `type` and appends it with `append(out, value)`; false,
/// appending nothing, when it cannot be read.
template <typename T, typename Source, typename Append>
bool AppendRead(std::string& out, const Source& property, EVyxType type, Append append) {
    T value{};
    if (!Read(property, type, value))
        return false;
    append(out, value);
    return true;
}

/// Reads `property` as the integer type `Stored` and appends it as a `Written` (the small types
/// are written as int or unsigned int, not as characters).
template <typename Stored, typename Written = Stored, typename Source>
bool AppendInteger(std::string& out, const Source& property, EVyxType type) {
    return AppendRead<Stored>(out, property, type, [](std::string& text, Stored value) {
        AppendNumber(text, static_cast<Written>(value));
    });
}

bool AppendString(std::string& out, const KVyxProperty& property, EVyxType type) {
    return AppendRead<KString>(
        out, property, type,
        [](std::string& text, const KString& v) { AppendJsonString(text, v.String()); });
}

// A text in place is read where it lies.
bool AppendString(std::string& out, const InPlace& source, EVyxType) {
    if (source.at == nullptr)
        return false;
    AppendJsonString(out, static_cast<const KString*>(source.at)->String());
    return true;
}

// Appends the value of `property` (a property, or a value in place) read with `type`; false
// when it cannot be read.
template <typename Source>
bool AppendValue(std::string& out, const Source& property, EVyxType type) {
    switch (type) {
        case eVyxChar:
            return AppendInteger<signed char, int>(out, property, type);
        case eVyxUChar:
            return AppendInteger<unsigned char, unsigned int>(out, property, type);
        case eVyxShort:
            return AppendInteger<short, int>(out, property, type);
        case eVyxUShort:
            return AppendInteger<unsigned short, unsigned int>(out, property, type);
        case eVyxUInt:
            return AppendInteger<unsigned int>(out, property, type);
        case eVyxLongLong:
        case eVyxTime:
            return AppendInteger<long long>(out, property, type);
        case eVyxULongLong:
            return AppendInteger<unsigned long long>(out, property, type);
        case eVyxInt:
        case eVyxEnum:
            return AppendInteger<std::int32_t>(out, property, type);
        case eVyxBool:
            return AppendRead<bool>(out, property, type, AppendJsonBool);
        case eVyxFloat:
            return AppendRead<float>(out, property, type, AppendJsonFloat);
        case eVyxDouble:
            return AppendRead<double>(out, property, type, AppendJsonDouble);
        case eVyxDouble2:
        case eVyxDouble3:
        case eVyxDouble4:
        case eVyxDouble4x4: {
            const int count = type == eVyxDouble2   ? 2
                              : type == eVyxDouble3 ? 3
                              : type == eVyxDouble4 ? 4
                                                    : 16;
            double v[16] = {};
            if (!ReadDoubles(property, type, v, count))
                return false;
            AppendDoubles(out, v, count);
            return true;
        }
        case eVyxString:
            return AppendString(out, property, type);
        case eVyxBlob: {
            vyxBlob v;
            if (!Read(property, type, v))
                return false;
            const auto* bytes = static_cast<const unsigned char*>(v.Access());
            const int size = v.Size();
            out += "{\"bytes\":";
            AppendNumber(out, size);
            out += ",\"hex\":\"";
            AppendHex(out, bytes, size < kBlobHexBytes ? size : kBlobHexBytes);
            if (size > kBlobHexBytes) {
                std::uint64_t hash = 14695981039346656037ULL;
                for (int i = 0; i < size; ++i) {
                    hash = (hash ^ bytes[i]) * 1099511628211ULL;
                }
                out += "...\",\"fnv1a\":\"";
                char buffer[24];
                std::snprintf(buffer, sizeof buffer, "%016llx",
                              static_cast<unsigned long long>(hash));
                out += buffer;
            }
            out += "\"}";
            return true;
        }
        case eVyxDistance: {
            vyxDistance v;
            if (!Read(property, type, v))
                return false;
            out += "{\"value\":";
            AppendJsonDouble(out, v.value());
            out += ",\"unit\":";
            AppendJsonString(out, v.unitName().String());
            out += '}';
            return true;
        }
        case eVyxURI: {
            vyxURI v;
            if (!Read(property, type, v))
                return false;
            AppendArray(out, v.GetCount(),
                        [&](int i) { AppendJsonString(out, v.GetURI(i).String()); });
            return true;
        }
        case eVyxStringList: {
            vyxStringList v;
            if (!Read(property, type, v))
                return false;
            AppendArray(out, v.GetCount(),
                        [&](int i) { AppendJsonString(out, v.GetAt(i).String()); });
            return true;
        }
        case eVyxColor4List: {
            vyxColor4List v;
            if (!Read(property, type, v))
                return false;
            AppendArray(out, v.GetCount(), [&](int i) { AppendDoubles(out, v.GetAt(i).mData, 4); });
            return true;
        }
        case eVyxScalarList: {
            vyxScalarList v;
            if (!Read(property, type, v))
                return false;
            AppendArray(out, v.GetCount(), [&](int i) { AppendJsonDouble(out, v.GetAt(i)); });
            return true;
        }
        case eVyxIntegerList: {
            vyxIntegerList v;
            if (!Read(property, type, v))
                return false;
            AppendArray(out, v.GetCount(), [&](int i) { AppendNumber(out, v.GetAt(i)); });
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                AppendEscapedByte(out, c);
                ++i;
            } else {
                out.append(text.data() + i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    AppendEscapedByte(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void AppendJsonDouble(std::string& out, double value) {
    char text[kDoubleText];
    out.append(text, static_cast<std::size_t>(WriteJsonDouble(text, value) - text));
}

namespace {

// A property's value as JSON, from `value` (the property itself or its value read in place),
// with its `itemCount` array items read from `property`: the value alone, or
// {"value":..., "items":[...]}; nothing when the value cannot be written.
template <typename Source>
void AppendValueAndItemsJson(std::string& out, const Source& value, const KVyxProperty& property,
                             EVyxType type, int itemCount) {
    const std::size_t start = out.size();
    if (itemCount > 0)
        out += "{\"value\":";
    if (!AppendValue(out, value, type)) {
        out.resize(start);
        return;
    }
    if (itemCount <= 0)
        return;
    out += ",\"items\":";
    AppendArray(out, itemCount, [&](int i) {
        if (!AppendValue(out, property.GetArrayItem(i), type))
            out += "null";
    });
    out += '}';
}

}  // namespace

void AppendPropertyValueJson(std::string& out, const KVyxProperty& property, EVyxType type) {
    AppendValueAndItemsJson(out, property, property, type, property.GetArraySize());
}

void AppendPropertyValueJson(std::string& out, const KVyxProperty& property,
                             const KVyxPropertyFacts& facts) {
    AppendValueAndItemsJson(out, InPlace{facts.value}, property, facts.dataType.GetType(),
                            facts.arraySize);
}

void AppendPropertyValueJson(std::string& out, const KVyxProperty& property) {
    if (!property.IsValid() || property.IsRoot())
        return;
    AppendPropertyValueJson(out, property, property.GetPropertyDataType().GetType());
}

std::string PropertyValueJson(const KVyxProperty& property) {
    std::string value;
    AppendPropertyValueJson(value, property);
    return value;
}

}  // namespace quenasset_tool
