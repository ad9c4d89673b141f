// The donor of a group of precompiled headers compiles this (cmake/KvPrecompiled.cmake).
