# Cross builds: what the tests need beyond tests/CMakeLists.txt.

if(CMAKE_CROSSCOMPILING AND TARGET Python3::Interpreter)
  # The interpreter is a program of the build machine: ctest runs it as it is,
  # not under the target's emulator (the programs it drives get the emulator
  # from their own --runner argument).
  set_property(TARGET Python3::Interpreter PROPERTY CROSSCOMPILING_EMULATOR "")
endif()
