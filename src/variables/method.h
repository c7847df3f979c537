#pragma once
// Event handlers that, like the methods of an object they stand for, can be compared: two
// handlers bound to the same member function of the same object are equal. Variables rely on it
// to ignore the re-installation of a conversion handler that is already in place. A handler made
// from a plain callable is equal only to itself being empty or not: it never matches another.

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace w5 {

template <class Sig> class TMethod;

template <class R, class... Args> class TMethod<R(Args...)> {
public:
    TMethod() = default;
    TMethod(std::nullptr_t) {}

    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, TMethod> && std::is_invocable_r_v<R, F&, Args...>)
    TMethod(F f) : FFn(std::move(f)) {}

    // A handler bound to `method` of `object`; equal to every other binding of the same pair.
    template <class O, class M> static TMethod Bind(O* object, M method) {
        static_assert(sizeof(M) <= sizeof(FCode), "member function pointer too large");
        TMethod m([object, method](Args... a) -> R { return (object->*method)(std::forward<Args>(a)...); });
        m.FObject = object;
        std::memcpy(m.FCode.data(), &method, sizeof(M));
        m.FKeyed = true;
        return m;
    }

    explicit operator bool() const { return static_cast<bool>(FFn); }
    R operator()(Args... a) const { return FFn(std::forward<Args>(a)...); }

    bool operator==(const TMethod& other) const {
        if (!FFn || !other.FFn) return !FFn && !other.FFn;
        return FKeyed && other.FKeyed && FObject == other.FObject && FCode == other.FCode;
    }

private:
    std::function<R(Args...)> FFn;
    const void* FObject = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> FCode{};
    bool FKeyed = false;
};

} // namespace w5
