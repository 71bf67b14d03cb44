// ThreadSanitizer settings for every test program.

#if defined(__SANITIZE_THREAD__)
// Qt, GLib, xcb, the browser engine and the loopback servers' HTTP library
// (libcpp-httplib.so) are not built with the sanitizer; they hand work between
// their own threads through atomics it cannot see. Accesses made inside those
// libraries are left out; every access made by our code is still checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

// The browser engine leaves threads of its own pool running when the process
// ends; they are its to join, not ours.
extern "C" const char* __tsan_default_suppressions() { return "thread:libQt6WebEngineCore.so\n"; }
#endif
