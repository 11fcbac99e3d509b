#pragma once
// Owning holders for the objects the desktop's C libraries hand out, so that every path out of
// a function (an early return on an error included) gives them back exactly once.
//   Owned<T, Free>   one object released with a one-argument C function: Owned<char, XFree>,
//                    Owned<XModifierKeymap, XFreeModifiermap>, Owned<gchar, g_free>
//   GObjectPtr<T>    one reference to a GObject (g_object_unref); adopt() takes over a
//                    reference handed out, share() adds one
//   GErrorSlot       the GError** out-parameter: error.out() for the call, then `if (error)`
// The library's own header comes first where a holder names its function; this header
// includes GLib's object header only.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace LinuxHandles {

template <auto Free>
struct Release {
  template <typename T>
  void operator()(T* object) const {
    if (object) Free(object);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, Release<Free>>;

template <typename T>
using GObjectPtr = std::unique_ptr<T, Release<g_object_unref>>;

// Takes over a reference the library handed out (a "transfer full" return value).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// A reference of our own to an object someone else holds.
template <typename T>
GObjectPtr<T> share(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

inline void freeArrayWithElements(GArray* array) { g_array_free(array, TRUE); }
using GArrayPtr = Owned<GArray, freeArrayWithElements>;

// The error a GLib-style call reports; freed when the slot ends or is used again.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  ~GErrorSlot() { clear(); }
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

  // For the call's GError** parameter; an error of an earlier call is dropped first.
  GError** out() {
    clear();
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ && error_->message ? error_->message : ""; }
  void clear() {
    if (error_) g_error_free(error_);
    error_ = nullptr;
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace LinuxHandles
