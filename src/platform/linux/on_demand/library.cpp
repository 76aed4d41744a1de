#include "platform/linux/on_demand/library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/first_paint.hpp"

namespace ferrow::platform {

namespace {
[[noreturn]] void fail(const char* what) {
  const char* reason = dlerror();
  std::fprintf(stderr, "ferrowsocial: %s: %s\n", what, reason ? reason : "unknown error");
  std::abort();
}
// Filled before main, read after the first paint.
std::vector<OnDemandLibrary*>& opened_after_paint() {
  static std::vector<OnDemandLibrary*> libraries;
  return libraries;
}

}  // namespace

bool open_after_first_paint(std::initializer_list<OnDemandLibrary*> libraries) {
  std::vector<OnDemandLibrary*>& list = opened_after_paint();
  if (list.empty())
    register_deferred_library([] {
      for (OnDemandLibrary* library : opened_after_paint()) library->open();
    });
  list.insert(list.end(), libraries);
  return true;
}

void OnDemandLibrary::open() {
  // Outside the once: a worker held here must not hold up the starting thread's own opening.
  wait_for_first_paint();
  std::call_once(opened_, [this] {
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) fail(soname_);
  });
}

void* OnDemandLibrary::symbol(const char* name) {
  open();
  void* found = dlsym(handle_, name);
  if (!found) fail(name);
  return found;
}

}  // namespace ferrow::platform
