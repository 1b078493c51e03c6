// The translation unit that builds the test programs' shared precompiled
// header (tests/support/CMakeLists.txt); it holds no code of its own.
