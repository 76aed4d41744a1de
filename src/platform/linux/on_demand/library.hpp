#pragma once
// A shared library opened at its first use (dlopen) rather than by the loader at exec. The
// program defines the library's functions itself, each forwarding to the real one, so callers
// stay as they are and the executable does not list the library (linked with --as-needed).

#include <atomic>
#include <initializer_list>
#include <mutex>

namespace ferrow::platform {

class OnDemandLibrary {
 public:
  // `soname`: the file name the loader would have looked for ("libcurl.so.4"). Constant:
  // declared constinit, a library is ready before any code that runs before main may call it.
  constexpr explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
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

// Opens `libraries` on a worker just after the first paint (register_deferred_library) rather
// than at their first call, which may be the user's. Returns true, for a namespace-scope
// constant to call it before main.
bool open_after_first_paint(std::initializer_list<OnDemandLibrary*> libraries);

// The function `name` of `library` as a `Function`, looked up at the first call and kept in
// `real`. No guard is held meanwhile, so a worker waiting for the window never holds up the
// starting thread's call.
template <typename Function>
Function resolved(std::atomic<Function>& real, OnDemandLibrary& library, const char* name) {
  Function function = real.load(std::memory_order_acquire);
  if (!function) {
    function = reinterpret_cast<Function>(library.symbol(name));
    real.store(function, std::memory_order_release);
  }
  return function;
}

}  // namespace ferrow::platform

// Defines `name` with the library's own signature, forwarding to the library's definition.
#define FERROW_ON_DEMAND(library, ret, name, params, args) \
  extern "C" ret name params FERROW_ON_DEMAND_FORWARD(library, #name, ret, params, args)

// The same for a C++ function of the library, defined under its `mangled` name as a plain
// function whose first parameter is the object (`this`): for a member function that is the same
// call in the Itanium C++ ABI. The header's own declaration is not seen here; a signature that
// changes there changes the mangled name the program asks for, and the real library is linked
// again (which the unit test on the program's needed libraries reports).
#define FERROW_ON_DEMAND_AS(library, mangled, ret, name, params, args) \
  ret name params __asm__(mangled);                                    \
  ret name params FERROW_ON_DEMAND_FORWARD(library, mangled, ret, params, args)

// The body both define: the call goes to the library's function `symbol`.
#define FERROW_ON_DEMAND_FORWARD(library, symbol, ret, params, args) \
  {                                                                  \
    using Function = ret(*) params;                                  \
    static std::atomic<Function> real{nullptr};                      \
    return ::ferrow::platform::resolved(real, library, symbol) args; \
  }
