# The program's own modules, the same sources the DOS build compiles, as the
# library spin3ds_core: included by the native build and by the web build.
get_filename_component(core_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB SPIN3DS_CORE_SOURCES CONFIGURE_DEPENDS
  ${core_root}/driver/*.cpp ${core_root}/loader/*.cpp ${core_root}/render/*.cpp
  ${core_root}/hw/*.cpp ${core_root}/pc/exit_chain.cpp)
add_library(spin3ds_core STATIC ${SPIN3DS_CORE_SOURCES})
# The same restrictions as the 16-bit build, so the other builds cannot drift.
target_compile_options(spin3ds_core PRIVATE -fno-exceptions -fno-rtti)
