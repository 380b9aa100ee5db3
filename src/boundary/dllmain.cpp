// The image's entry point. No C runtime is linked, so the loader calls
// velmar_dll_entry directly; it hands every notification to DllMain. The
// library has nothing to set up or tear down, so DllMain accepts them all.
extern "C" int DllMain(void*, unsigned long, void*) { return 1; }

extern "C" int velmar_dll_entry(void* instance, unsigned long reason, void* reserved) {
  return DllMain(instance, reason, reserved);
}

#if defined(_MSC_VER)
// MSVC-ABI compilers reference this symbol from every object that uses
// floating point; the C runtime would define it.
extern "C" const int _fltused = 0;
#endif
