#pragma once
// One owner for everything GLib hands out: wrap it the moment it exists, so that no early
// return can leak it.
#include <glib-object.h>

#include <memory>

namespace glib {

template <auto release>
struct Release {
  template <class T>
  void operator()(T* p) const {
    if (p) release(p);
  }
};

// Any GObject (and its subclasses: widgets, streams, requests...).
template <class T>
using Ptr = std::unique_ptr<T, Release<g_object_unref>>;
using ErrorPtr = std::unique_ptr<GError, Release<g_error_free>>;
using CharPtr = std::unique_ptr<gchar, Release<g_free>>;
using BytesPtr = std::unique_ptr<GBytes, Release<g_bytes_unref>>;
using VariantPtr = std::unique_ptr<GVariant, Release<g_variant_unref>>;
using HashTablePtr = std::unique_ptr<GHashTable, Release<g_hash_table_unref>>;
using MainLoopPtr = std::unique_ptr<GMainLoop, Release<g_main_loop_unref>>;

// A GError out-parameter that lands in its owner when the call returns:
//   glib::ErrorPtr error;
//   glib::Ptr<GFile> file(g_file_new_for_path(path));
//   if (!g_file_delete(file.get(), nullptr, glib::out(error))) return error->message;
class ErrorOut {
 public:
  explicit ErrorOut(ErrorPtr& owner) : owner_(owner) {}
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  ~ErrorOut() {
    if (raw_) owner_.reset(raw_);
  }
  operator GError**() { return &raw_; }

 private:
  ErrorPtr& owner_;
  GError* raw_ = nullptr;
};

inline ErrorOut out(ErrorPtr& owner) { return ErrorOut(owner); }

}  // namespace glib
