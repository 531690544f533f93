// SPDX-License-Identifier: Apache-2.0
// Value types of the scene SDK: blob, URI, matrix and the array storage.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vyx/KVyxArray.h"
#include "vyx/KVyxXMatrix.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxURI.h"

// ---- vyxBlob ----------------------------------------------------------------------------------

vyxBlob::vyxBlob(const void* data, int size) { Assign(data, size); }

// Old content is dropped before the arguments are checked, so a null pointer or a size of zero or
// less leaves the blob empty instead of unchanged.
void vyxBlob::Assign(const void* data, int size) {
    mBytes.clear();
    if (data == nullptr || size <= 0) return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    mBytes.assign(bytes, bytes + size);
}

// ---- vyxURI -----------------------------------------------------------------------------------

namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit; DecodePercent relies on the
// negative value to reject an escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each valid %XX into one byte: "%41" gives 4 * 16 + 1 = 65, 'A'. A '%' without two hex
// digits after it is copied literally, so "100%" comes back unchanged.
std::string DecodePercent(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += static_cast<char>(high * 16 + low);
                // Together with the loop's own increment this steps past the whole escape, so
                // decoded output is never scanned again: "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Only `text` is folded to lower case, so `prefix` must already be lower case. Folding covers
// ASCII letters alone and does not depend on the locale.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

vyxURI::vyxURI(const char* uri) {
    // A null or empty string adds no entry, which lets ConvertToFileName tell an unset URI from a
    // set one.
    if (uri != nullptr && *uri != '\0') mUris.emplace_back(uri);
}

void vyxURI::AddURI(const KString& uri) { mUris.push_back(uri); }

void vyxURI::AddURI(KString&& uri) { mUris.push_back(std::move(uri)); }

KString vyxURI::GetURI(int index) const {
    if (index < 0 || index >= GetCount()) return KString();
    return mUris[static_cast<std::size_t>(index)];
}

KString vyxURI::ConvertToFileName() const {
    if (mUris.empty()) return KString();
    const std::string& uri = mUris.front().String();
    // Anything without the file scheme is returned as stored, with no percent decoding, so a plain
    // path containing "%20" keeps it.
    if (!StartsWithNoCase(uri, "file:")) return mUris.front();
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        // Authority: up to the next slash ("" or "localhost" in practice).
        const std::size_t slash = rest.find('/', 2);
        // The slash that ends the authority stays as the root of the path: "//localhost/tmp/a"
        // gives "/tmp/a". With no such slash there is no path, and the result is empty.
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Decoding comes after the authority is cut off, so an encoded slash (%2F) in the authority
    // cannot be mistaken for its end.
    std::string path = DecodePercent(rest);
    // "/C:/dir" is a drive path.
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':' &&
        ((path[1] >= 'A' && path[1] <= 'Z') || (path[1] >= 'a' && path[1] <= 'z'))) {
        path.erase(0, 1);
    }
    return KString(path);
}

// ---- KVyxXMatrix ------------------------------------------------------------------------------

KVyxXMatrix::KVyxXMatrix() { SetIdentity(); }

void KVyxXMatrix::SetIdentity() {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) mData[r][c] = r == c ? 1.0 : 0.0;
    }
}

// Takes angles in degrees and replaces the upper 3x3 part while keeping the length of each row as
// its scale. Row 3 is not touched, so SetR and SetT can be called in either order.
void KVyxXMatrix::SetR(const KVyxVector4& rotation) {
    const double kDegree = 3.14159265358979323846 / 180.0;
    const double sx = std::sin(rotation[0] * kDegree), cx = std::cos(rotation[0] * kDegree);
    const double sy = std::sin(rotation[1] * kDegree), cy = std::cos(rotation[1] * kDegree);
    const double sz = std::sin(rotation[2] * kDegree), cz = std::cos(rotation[2] * kDegree);
    // Row-vector matrices; x is applied first: R = Rx * Ry * Rz.
    const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const double rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    double rxy[3][3];
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rxy[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) rxy[i][j] += rx[i][k] * ry[k][j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) r[i][j] += rxy[i][k] * rz[k][j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double scale = std::sqrt(mData[i][0] * mData[i][0] + mData[i][1] * mData[i][1] +
                                       mData[i][2] * mData[i][2]);
        // A zero-length row has no scale to keep and gets 1; otherwise the new rotation row would
        // be multiplied away to zero.
        const double s = scale > 0.0 ? scale : 1.0;
        for (int j = 0; j < 3; ++j) mData[i][j] = r[i][j] * s;
        mData[i][3] = 0.0;
    }
}

void KVyxXMatrix::SetT(const KVyxVector4& translation) {
    mData[3][0] = translation[0];
    mData[3][1] = translation[1];
    mData[3][2] = translation[2];
    mData[3][3] = 1.0;
}

// Inverse of SetR: divides the scale out of each row, then reads the angles from the product Rx *
// Ry * Rz. The sine is clamped to [-1, 1] because rounding can push it slightly outside, where
// asin yields NaN. The resulting y lies between -90 and 90 degrees.
KVyxVector4 KVyxXMatrix::GetR() const {
    const double kDegree = 180.0 / 3.14159265358979323846;
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        const double scale = std::sqrt(mData[i][0] * mData[i][0] + mData[i][1] * mData[i][1] +
                                       mData[i][2] * mData[i][2]);
        const double s = scale > 0.0 ? scale : 1.0;
        for (int j = 0; j < 3; ++j) m[i][j] = mData[i][j] / s;
    }
    // m[0][2] = -sin(y).
    double y = std::asin(m[0][2] < -1.0 ? 1.0 : (m[0][2] > 1.0 ? -1.0 : -m[0][2]));
    double x;
    double z;
    // Near y = ±90 degrees the elements used here all approach zero and x and z turn about the
    // same axis. The other branch puts the whole turn into x: angles (30, 90, 10) come back as
    // (20, 90, 0), the same rotation.
    if (std::fabs(std::cos(y)) > 1e-9) {
        x = std::atan2(m[1][2], m[2][2]);
        z = std::atan2(m[0][1], m[0][0]);
    } else {
        x = std::atan2(-m[2][1], m[1][1]);
        z = 0.0;
    }
    return KVyxVector4(x * kDegree, y * kDegree, z * kDegree, 0.0);
}

KVyxVector4 KVyxXMatrix::GetT() const { return KVyxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0); }

KVyxVector4 KVyxXMatrix::GetRow(int index) const {
    if (index < 0 || index > 3) return KVyxVector4();
    return KVyxVector4(mData[index][0], mData[index][1], mData[index][2], mData[index][3]);
}

void KVyxXMatrix::SetRow(int index, const KVyxVector4& row) {
    if (index < 0 || index > 3) return;
    for (int c = 0; c < 4; ++c) mData[index][c] = row[c];
}

double KVyxXMatrix::Get(int row, int column) const {
    if (row < 0 || row > 3 || column < 0 || column > 3) return 0.0;
    return mData[row][column];
}

void KVyxXMatrix::Set(int row, int column, double value) {
    if (row < 0 || row > 3 || column < 0 || column > 3) return;
    mData[row][column] = value;
}

// With row vectors, `a * b` applies `a` first and then `b`. The sum goes into a separate matrix,
// so multiplying a matrix by itself works.
KVyxXMatrix KVyxXMatrix::operator*(const KVyxXMatrix& other) const {
    KVyxXMatrix result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += mData[i][k] * other.mData[k][j];
            result.mData[i][j] = sum;
        }
    }
    return result;
}

// Exact comparison without tolerance: matrices that differ only by rounding are unequal, and a NaN
// element makes a matrix unequal even to itself.
bool KVyxXMatrix::operator==(const KVyxXMatrix& other) const {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (mData[r][c] != other.mData[r][c]) return false;
        }
    }
    return true;
}

// ---- KBaseArray -------------------------------------------------------------------------------

KBaseArray::~KBaseArray() { Release(); }

// Copies the item as raw bytes and runs no constructor. `itemSize` must be the same in every call
// on one array, since offsets are computed from it. Growth may move the storage, which invalidates
// addresses obtained earlier from ItemAddress.
void KBaseArray::AppendBytes(const void* item, std::size_t itemSize) {
    if (mCount == mCapacity) {
        // Capacity counts items, not bytes, and goes 8, 16, 32 and so on, which keeps
        // reallocations rare.
        const int capacity = mCapacity == 0 ? 8 : mCapacity * 2;
        void* storage = std::realloc(mStorage, static_cast<std::size_t>(capacity) * itemSize);
        // `mStorage` is still unchanged here, so when realloc fails the array keeps its old items
        // and still owns their memory.
        if (storage == nullptr) throw std::bad_alloc();
        mStorage = storage;
        mCapacity = capacity;
    }
    std::memcpy(static_cast<unsigned char*>(mStorage) + static_cast<std::size_t>(mCount) * itemSize,
                item, itemSize);
    ++mCount;
}

void* KBaseArray::ItemAddress(int index, std::size_t itemSize) const {
    if (index < 0 || index >= mCount || mStorage == nullptr) return nullptr;
    return static_cast<unsigned char*>(mStorage) + static_cast<std::size_t>(index) * itemSize;
}

// Frees the memory without running item destructors. Resetting the fields makes a repeated call
// harmless, such as KBaseArrayFree followed by the destructor, and lets the array be filled again
// from empty.
void KBaseArray::Release() {
    std::free(mStorage);
    mStorage = nullptr;
    mCount = 0;
    mCapacity = 0;
}

void KBaseArrayFree(KBaseArray& array) { array.Release(); }

void KBaseArrayFree(KBaseArray* array) {
    if (array) array->Release();
}
