// A counted reference to a GObject: unrefs on destruction. adopt() takes
// over a reference the caller already owns (a floating one is sunk first);
// share() takes a new one.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tonmira::ui {

template <class T>
class GRef {
 public:
  GRef() = default;
  static GRef adopt(T* object) {
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return GRef(object);
  }
  static GRef share(T* object) {
    if (object) g_object_ref(object);
    return GRef(object);
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A weak reference to a GObject, for holders that must not keep it alive:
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

  GRef<T> get() const {
    return GRef<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }

 private:
  GWeakRef ref_;
};

}  // namespace tonmira::ui
