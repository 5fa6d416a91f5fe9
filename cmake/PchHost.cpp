// The unit of the targets that build the shared precompiled headers of the
// tests (cmake/BuildSpeed.cmake); it has no code of its own.
