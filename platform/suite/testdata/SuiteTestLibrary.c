/* A library with one entry point, for the loader's tests. */
int GetDllData(void) { return 7; }
