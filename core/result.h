#pragma once
// A value or an error message for the user ("photo.jpg: Not a JPEG file: starts with 0x42 0x4d").
// Result<void> is the same for work that gives no value: success, or why it failed. Outcomes that
// are not failures ("nothing to save", "not a picture the window opens") are values. A failure is
// passed on as Result<Other>::Failure(result.error()).

#include <optional>
#include <string>
#include <utility>

namespace vexlo {

template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failure(std::string message) { return Result(std::move(message), 0); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

  private:
    Result(std::string message, int) : error_(std::move(message)) {}
    std::optional<T> value_;
    std::string error_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default; // success
    static Result Failure(std::string message) { return Result(std::move(message), 0); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

  private:
    Result(std::string message, int) : ok_(false), error_(std::move(message)) {}
    bool ok_ = true;
    std::string error_;
};

} // namespace vexlo
