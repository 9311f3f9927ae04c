// Owners for what GLib hands out. A counted reference to a GObject, whose
// call site says how it got the reference: adopt() takes over one that the
// caller already owns, sink() takes the floating reference of a new object,
// share() takes a new one. A weak reference for holders that must not keep
// an object alive. And GUniquePtr, which frees what GLib hands out by the
// function GLib has for it: g_free'd memory (GUniquePtr<char>) and GError.
// A type of a library above GLib adds its deleter by specialising GFree
// beside its one use.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace tonmira {

template <class T>
class GRef {
 public:
  GRef() = default;
  // A floating reference is not the caller's to give: adopting one is a
  // misuse, reported as a critical (fatal under G_DEBUG=fatal-warnings).
  static GRef adopt(T* object) {
    if (object != nullptr && g_object_is_floating(object)) {
      g_critical("GRef::adopt of a floating reference; sink it instead");
    }
    return GRef(object);
  }
  // For a new object's floating reference; on an object without one, it
  // takes a new reference, as g_object_ref_sink does.
  static GRef sink(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GRef(object);
  }
  static GRef share(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GRef(object);
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  template <class>
  friend class GWeak;
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// get() gives a strong reference, or none once the object is finalized.
template <class T>
class GWeak {
 public:
  explicit GWeak(T* object) { g_weak_ref_init(&ref_, object); }
  GWeak(const GWeak& other) {
    GRef<T> target = other.get();
    g_weak_ref_init(&ref_, target.get());
  }
  GWeak& operator=(const GWeak&) = delete;
  ~GWeak() { g_weak_ref_clear(&ref_); }

  // The reference g_weak_ref_get gives is the caller's even while the
  // object is still floating, so it is taken as it is.
  GRef<T> get() const {
    return GRef<T>(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }

 private:
  GWeakRef ref_;
};

// No general case: a type without its own deleter does not compile, rather
// than be freed by the wrong function.
template <class T>
struct GFree;
template <>
struct GFree<char> {
  void operator()(char* p) const { g_free(p); }
};
template <>
struct GFree<GError> {
  void operator()(GError* e) const { g_error_free(e); }
};

template <class T>
using GUniquePtr = std::unique_ptr<T, GFree<T>>;

}  // namespace tonmira
