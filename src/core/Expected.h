// SPDX-License-Identifier: MIT
#pragma once

#include <utility>
#include <variant>

namespace dictra {

// A value or an error, in the spirit of std::expected (not available in C++20).
template <typename E> struct Unexpected {
    E error;
};

template <typename E> Unexpected<std::decay_t<E>> unexpected(E&& e)
{
    return {std::forward<E>(e)};
}

template <typename T, typename E> class Expected {
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    template <typename G> Expected(Unexpected<G> u) : m_data(std::in_place_index<1>, E(std::move(u.error))) {}

    bool hasValue() const { return m_data.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, E> m_data;
};

} // namespace dictra
