#pragma once
// One owner for every GLib object and error the shell makes: wrap it the moment it exists.
#include <glib-object.h>

#include <memory>

namespace virel::shell {

template <class T>
using GPtr = std::unique_ptr<T, decltype([](T* p) {
                               if (p) g_object_unref(p);
                             })>;
using ErrorPtr = std::unique_ptr<GError, decltype([](GError* e) {
                                   if (e) g_error_free(e);
                                 })>;

}  // namespace virel::shell
