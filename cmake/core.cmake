# The program's own modules, the same sources the DOS build compiles, as the
# library spin3ds_core: included by the native build and by the web build.
# Its headers come in three targets: the platform interface that every
# machine implements (spin3ds_platform), the modules' own headers for the
# code that runs or tests their parts (spin3ds_core_modules), and the
# program's entry, all that hosts see (spin3ds_core itself).
get_filename_component(core_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/headers.cmake)

# The model the program shows when given none: installed with the package,
# copied beside the page and into the DOS bundle, and the window's fallback
# in a build tree.
set(SPIN3DS_BUNDLED_MODEL ${core_root}/models/default/OBJMODEL.3DS)

# The screen's size, which the machine's host face names too.
add_library(spin3ds_screen INTERFACE)
spin3ds_headers(spin3ds_screen PUBLIC ${core_root}/pc/screen.h)
add_library(spin3ds_platform INTERFACE)
spin3ds_headers(spin3ds_platform PUBLIC ${core_root}/pc/platform.h ${core_root}/pc/ports.h)
target_link_libraries(spin3ds_platform INTERFACE spin3ds_screen)

add_library(spin3ds_core_modules INTERFACE)
file(GLOB SPIN3DS_CORE_MODULE_HEADERS CONFIGURE_DEPENDS
  ${core_root}/driver/*.h ${core_root}/loader/*.h ${core_root}/render/*.h
  ${core_root}/render/i386/*.h ${core_root}/hw/*.h)
list(REMOVE_ITEM SPIN3DS_CORE_MODULE_HEADERS
  ${core_root}/driver/program.h ${core_root}/loader/upcase.h)
spin3ds_headers(spin3ds_core_modules PUBLIC ${SPIN3DS_CORE_MODULE_HEADERS})
target_link_libraries(spin3ds_core_modules INTERFACE spin3ds_platform)

# The renderer's stages, each render/NAME.h, in their portable forms
# render/NAME.cpp; the DOS build lists the forms it takes instead
# (pc/dos/CMakeLists.txt), render/i386/NAME.cpp where it has its own.
file(GLOB SPIN3DS_RENDER_SOURCES CONFIGURE_DEPENDS ${core_root}/render/*.cpp)
file(GLOB SPIN3DS_CORE_SOURCES CONFIGURE_DEPENDS
  ${core_root}/driver/*.cpp ${core_root}/loader/*.cpp ${core_root}/hw/*.cpp
  ${core_root}/pc/exit_chain.cpp)
list(APPEND SPIN3DS_CORE_SOURCES ${SPIN3DS_RENDER_SOURCES})
add_library(spin3ds_core STATIC ${SPIN3DS_CORE_SOURCES})
spin3ds_headers(spin3ds_core PUBLIC ${core_root}/driver/program.h
                PRIVATE ${core_root}/loader/upcase.h)
target_link_libraries(spin3ds_core PRIVATE spin3ds_core_modules)
# The same restrictions as the 16-bit build, so the other builds cannot drift.
target_compile_options(spin3ds_core PRIVATE -fno-exceptions -fno-rtti)
