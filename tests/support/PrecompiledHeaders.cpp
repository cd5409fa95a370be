// The target that compiles the suites' precompiled headers once a build
// (tests/CMakeLists.txt); it has no tests of its own.
