#pragma once
// COM for the Windows files of this folder only: an owned interface pointer
// and COM made ready on the calling thread.

#include <objbase.h>

#include <string>
#include <utility>

#include "core/result.h"

namespace platform {

// Holds one reference to a COM object and releases it when it goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For a call that hands out a new reference: what was held is released first.
    T** out() {
        reset();
        return &pointer_;
    }

    void reset() {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

private:
    T* pointer_ = nullptr;
};

// COM initialised on the calling thread for as long as this lives (a
// multithreaded apartment, unless the thread already chose one). Objects made
// under it are released before it goes, and on the same thread.
class ComScope {
public:
    static core::Result<ComScope> enter();
    ~ComScope();
    ComScope(ComScope&& other) noexcept : uninitialise_(std::exchange(other.uninitialise_, false)) {}
    ComScope& operator=(ComScope&&) = delete;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    explicit ComScope(bool uninitialise) : uninitialise_(uninitialise) {}
    bool uninitialise_;
};

// The text of a failed COM call: its step, the reason, " (os error 0x8XXXXXXX)".
std::string com_error_text(const char* step, HRESULT result);

}  // namespace platform
