// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A checked cast of asset values that the module makes thousands of times over values of a
/// few classes. Module-internal and header-only.

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace quenasset_converters {
namespace detail {

/// `dynamic_cast<Target*>(value)`, its answer remembered for the class of the value last cast
/// (per thread, per `Target` and `Value`). A cast depends on the value's dynamic type and on
/// where the `Value` part lies in the whole object, and on nothing else: a value of the type and
/// place met last gets the answer the checked cast gave for it, the same offset or the same
/// refusal; any other value is cast again.
template <typename Target, typename Value>
Target* CheckedView(Value* value) {
    static_assert(std::is_polymorphic<Value>::value, "the value has a dynamic type");
    if (value == nullptr)
        return nullptr;
    struct Answer {
        const std::type_info* type;
        std::ptrdiff_t top;     // where the `Value` part lies in the whole object
        std::ptrdiff_t offset;  // where `Target` lies from that part
        bool cast;
    };
    thread_local Answer last = {nullptr, 0, 0, false};
    using Byte = typename std::conditional<std::is_const<Value>::value, const char, char>::type;
    Byte* part = reinterpret_cast<Byte*>(value);
    const std::type_info* type = &typeid(*value);
    const std::ptrdiff_t top = part - static_cast<const char*>(dynamic_cast<const void*>(value));
    if (type != last.type || top != last.top) {
        Target* cast = dynamic_cast<Target*>(value);
        last.type = type;
        last.top = top;
        last.cast = cast != nullptr;
        last.offset = cast != nullptr ? reinterpret_cast<const char*>(cast) - part : 0;
        return cast;
    }
    return last.cast ? reinterpret_cast<Target*>(part + last.offset) : nullptr;
}

}  // namespace detail
}  // namespace quenasset_converters
