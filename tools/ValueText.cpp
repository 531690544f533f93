/*
 * Turns property values into compact JSON text. PropertyValueJson asks a property for its type,
 * AppendValue reads the value as that type, and the small Append functions add the text to one
 * growing string. Types with no case and failed reads give an empty result rather than broken
 * JSON. Numbers use the shortest digits that read back to the same value, so equal values give
 * equal text.
 */
#include "tools/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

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

// Longer blobs show this many leading bytes and a hash of the whole.
constexpr int kBlobHexBytes = 32;

// Length of the valid UTF-8 sequence starting at `text[0]`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    // The text must hold at least one byte, because the lead byte is read before the size is
    // looked at.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Bounds for the second byte, which some lead bytes narrow; later bytes always use 0x80 to
    // 0xBF.
    unsigned int low = 0x80;
    unsigned int high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a smaller second byte would be an overlong form, a character spelled with
        // more bytes than it needs.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The lower bound again bars overlong forms, and the upper one after 0xF4 stops at
        // U+10FFFF, the last code point.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read: E2
    // 82 gives 0, while E2 82 AC gives 3.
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

template <typename Integer>
void AppendInteger(std::string& out, Integer value) {
    // The longest 64-bit number takes 20 characters, so the conversion cannot run out of room and
    // its error code need not be looked at.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Converts at single precision so that 0.1F is written as 0.1. Widened to a double first, it would
// come out as 0.10000000149011612.
void AppendJsonFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        AppendJsonDouble(out, static_cast<double>(value));
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendDoubles(std::string& out, const double* values, int count) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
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

// T must be the C++ type that goes with `type`; each case of AppendValue makes that pairing.
template <typename T>
bool Read(const KVyxProperty& property, EVyxType type, T& value) {
    return property.Get(&value, type);
}

// Appends the value of `property` read with `type`; false when it cannot be read.
bool AppendValue(std::string& out, const KVyxProperty& property, EVyxType type) {
    // Each case reads the value before it appends anything, so `out` is unchanged when the result
    // is false. PropertyValueJson relies on this when it puts null in place of an item; a new case
    // must keep the order.
    switch (type) {
        case eVyxChar: {
            signed char v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, static_cast<int>(v));
            return true;
        }
        case eVyxUChar: {
            unsigned char v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, static_cast<unsigned int>(v));
            return true;
        }
        case eVyxShort: {
            short v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, static_cast<int>(v));
            return true;
        }
        case eVyxUShort: {
            unsigned short v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, static_cast<unsigned int>(v));
            return true;
        }
        case eVyxUInt: {
            unsigned int v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, v);
            return true;
        }
        // Times are written as the plain 64-bit count they are read as, with no unit.
        case eVyxLongLong:
        case eVyxTime: {
            long long v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, v);
            return true;
        }
        case eVyxULongLong: {
            unsigned long long v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, v);
            return true;
        }
        case eVyxBool: {
            bool v = false;
            if (!Read(property, type, v))
                return false;
            out += v ? "true" : "false";
            return true;
        }
        // Enumerations are written as their number, not a name, so an integer that became an
        // enumeration keeps the same text.
        case eVyxInt:
        case eVyxEnum: {
            std::int32_t v = 0;
            if (!Read(property, type, v))
                return false;
            AppendInteger(out, v);
            return true;
        }
        case eVyxFloat: {
            float v = 0.0F;
            if (!Read(property, type, v))
                return false;
            AppendJsonFloat(out, v);
            return true;
        }
        case eVyxDouble: {
            double v = 0.0;
            if (!Read(property, type, v))
                return false;
            AppendJsonDouble(out, v);
            return true;
        }
        case eVyxDouble2:
        case eVyxDouble3:
        case eVyxDouble4:
        case eVyxDouble4x4: {
            const int count = type == eVyxDouble2   ? 2
                              : type == eVyxDouble3 ? 3
                              : type == eVyxDouble4 ? 4
                                                    : 16;
            // Sized for the largest of these types, the 4x4 matrix, which is written as one flat
            // list of 16 numbers.
            double v[16] = {};
            if (!property.Get(v, type))
                return false;
            AppendDoubles(out, v, count);
            return true;
        }
        case eVyxString: {
            KString v;
            if (!Read(property, type, v))
                return false;
            AppendJsonString(out, v.String());
            return true;
        }
        case eVyxBlob: {
            vyxBlob v;
            if (!Read(property, type, v))
                return false;
            const auto* bytes = static_cast<const unsigned char*>(v.Access());
            const int size = v.Size();
            out += "{\"bytes\":";
            AppendInteger(out, size);
            out += ",\"hex\":\"";
            // An empty blob gives a count of 0, so its bytes are not touched.
            AppendHex(out, bytes, size < kBlobHexBytes ? size : kBlobHexBytes);
            // The hash runs over all the bytes, not just those past the shown part, so long blobs
            // that begin alike can still be told apart. A blob of 100 bytes prints 64 hex digits,
            // "..." and a 16-digit hash.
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
        // The unit is kept beside the number, since the same number in another unit is another
        // distance.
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
            // A URL is always a list, even with a single entry, and [] when it has none.
            out += '[';
            for (int i = 0; i < v.GetCount(); ++i) {
                if (i > 0)
                    out += ',';
                AppendJsonString(out, v.GetURI(i).String());
            }
            out += ']';
            return true;
        }
        case eVyxStringList: {
            vyxStringList v;
            if (!Read(property, type, v))
                return false;
            out += '[';
            for (int i = 0; i < v.GetCount(); ++i) {
                if (i > 0)
                    out += ',';
                AppendJsonString(out, v.GetAt(i).String());
            }
            out += ']';
            return true;
        }
        case eVyxColor4List: {
            vyxColor4List v;
            if (!Read(property, type, v))
                return false;
            out += '[';
            for (int i = 0; i < v.GetCount(); ++i) {
                if (i > 0)
                    out += ',';
                // Each colour becomes its own inner list of four numbers, so the result is a list
                // of lists.
                AppendDoubles(out, v.GetAt(i).mData, 4);
            }
            out += ']';
            return true;
        }
        case eVyxScalarList: {
            vyxScalarList v;
            if (!Read(property, type, v))
                return false;
            out += '[';
            for (int i = 0; i < v.GetCount(); ++i) {
                if (i > 0)
                    out += ',';
                AppendJsonDouble(out, v.GetAt(i));
            }
            out += ']';
            return true;
        }
        case eVyxIntegerList: {
            vyxIntegerList v;
            if (!Read(property, type, v))
                return false;
            out += '[';
            for (int i = 0; i < v.GetCount(); ++i) {
                if (i > 0)
                    out += ',';
                AppendInteger(out, v.GetAt(i));
            }
            out += ']';
            return true;
        }
        // Types not handled above count as unreadable, which makes PropertyValueJson return an
        // empty string.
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
            // The index has already moved past the sequence here, so the shared increment at the
            // end of the loop must be skipped.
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
                // JSON forbids raw control characters below 0x20; 0x7F is allowed but is escaped
                // too, as it does not show when printed.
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
    // JSON has no numbers for these values, so they are written as strings, which a reader of the
    // output must expect in a number's place.
    if (std::isnan(value)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string PropertyValueJson(const KVyxProperty& property) {
    // An empty result means there is no value. It differs from an empty text property, which gives
    // a pair of quotes.
    if (!property.IsValid() || property.IsRoot()) {
        return {};
    }
    const EVyxType type = property.GetPropertyDataType().GetType();
    std::string value;
    if (!AppendValue(value, property, type)) {
        return {};
    }
    // A property with array items becomes an object holding its own value and the items: 1 with
    // items 2 and 3 gives {"value":1,"items":[2,3]}. Without items the value stands alone.
    const int itemCount = property.GetArraySize();
    if (itemCount <= 0) {
        return value;
    }
    std::string out = "{\"value\":";
    out += value;
    out += ",\"items\":[";
    for (int i = 0; i < itemCount; ++i) {
        if (i > 0)
            out += ',';
        // Items are read with the type of the property itself, and an unreadable one becomes null
        // so that the others keep their positions.
        if (!AppendValue(out, property.GetArrayItem(i), type)) {
            out += "null";
        }
    }
    out += "]}";
    return out;
}

}  // namespace quenasset_tool
