#pragma once
// A shared library opened at its first use (dlopen) rather than by the loader at exec. The
// program defines the library's functions itself, each forwarding to the real one, so callers
// stay as they are and the executable does not list the library (linked with --as-needed).

#include <atomic>
#include <mutex>

namespace ferrow::platform {

class OnDemandLibrary {
 public:
  // `soname`: the file name the loader would have looked for ("libcurl.so.4").
  explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
  // Opens the library (once, whichever thread comes first); a library that cannot be opened
  // ends the program with the loader's reason, as a missing library at exec would.
  void open();
  // The function `name` of the library, opened first when it is not yet.
  void* symbol(const char* name);

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace ferrow::platform

// Defines `name` with the library's own signature, forwarding to the library's definition. The
// address is looked up at the first call; no guard is held meanwhile, so a worker waiting for the
// window never holds up the starting thread's call.
#define FERROW_ON_DEMAND(library, ret, name, params, args)            \
  extern "C" ret name params {                                        \
    using Function = ret(*) params;                                   \
    static std::atomic<Function> real{nullptr};                       \
    Function function = real.load(std::memory_order_acquire);         \
    if (!function) {                                                  \
      function = reinterpret_cast<Function>((library).symbol(#name)); \
      real.store(function, std::memory_order_release);                \
    }                                                                 \
    return function args;                                             \
  }
