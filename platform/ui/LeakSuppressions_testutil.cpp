// Leaks the sanitizer reports inside system libraries that Qt loads (font
// configuration caches kept for the life of the process): not ours to
// free. The leak checker reads this list from every test program of the
// window layers.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libdbus\n";
}
