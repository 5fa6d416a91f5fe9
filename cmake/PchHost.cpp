// The unit of each target that builds a shared precompiled header
// (cmake/BuildSpeed.cmake); it has no code of its own.
