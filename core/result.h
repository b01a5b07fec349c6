#pragma once
// Failure as a value: a Result holds either a value or an error text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace core {

// The error side of a Result: a text meant for the caller (often for the page).
struct Error {
    std::string text;
};

inline Error make_error(std::string text) {
    return Error{std::move(text)};
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(state_).text; }
    Error take_error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_->text; }
    Error take_error() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

inline Result<void> success() {
    return {};
}

}  // namespace core

// Early return of the error of a Result; evaluates to the value otherwise.
// (Statement expressions: GCC and Clang.)
#define ZP_TRY(expr)                                                             \
    ({                                                                           \
        auto&& zp_try_result_ = (expr);                                          \
        if (!zp_try_result_.ok()) return std::move(zp_try_result_).take_error(); \
        std::move(zp_try_result_).value();                                       \
    })

#define ZP_TRY_VOID(expr)                                                        \
    do {                                                                         \
        auto&& zp_try_result_ = (expr);                                          \
        if (!zp_try_result_.ok()) return std::move(zp_try_result_).take_error(); \
    } while (false)
