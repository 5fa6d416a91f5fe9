// The unit of the target that builds the tests' shared precompiled header
// (cmake/BuildSpeed.cmake); it has no code of its own.
