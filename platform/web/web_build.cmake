# The web build, under emscripten's toolchain (scripts/web): the program
# alone, as a page. SDL2, libopenmpt and zlib are Debian's sources built
# with emscripten (scripts/web-deps, into BRASTELWICK_WEB_DEPS); pictures
# are decoded by stb_image behind DevIL's calls, and the GL the legacy
# emulation lacks comes from platform/web's layer, which only this build
# compiles. The toolkit's folders are the native build's own.
set(BRASTELWICK_WEB_DEPS "" CACHE PATH "The emscripten-built SDL2, libopenmpt and zlib (scripts/web-deps)")
set(BRASTELWICK_WEB_DATA "" CACHE PATH "The native build's folder, whose data.pak.gz the page loads")
if(NOT EXISTS ${BRASTELWICK_WEB_DEPS}/lib/libSDL2.a OR NOT EXISTS ${BRASTELWICK_WEB_DEPS}/lib/libopenmpt.a)
  message(FATAL_ERROR "web: no SDL2 or libopenmpt in '${BRASTELWICK_WEB_DEPS}'; scripts/web builds them")
endif()
set(deps ${BRASTELWICK_WEB_DEPS})
# A page asks no sound server its latency.
set(BRASTELWICK_PULSE OFF)

# The names the native folders link, pointed at what this build has.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${deps}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${deps}/lib/libSDL2.a)
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_include_directories(PkgConfig::OPENMPT INTERFACE ${deps}/include)
target_link_libraries(PkgConfig::OPENMPT INTERFACE ${deps}/lib/libopenmpt.a)
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
target_include_directories(ZLIB::ZLIB INTERFACE ${deps}/include)
target_link_libraries(ZLIB::ZLIB INTERFACE ${deps}/lib/libz.a)
add_library(Threads::Threads INTERFACE IMPORTED)
# DevIL's declarations, for the calls the stb layer answers, and stb
# itself; the folder holds IL/ and stb/ alone, so no other native header
# comes in.
set(il_headers ${CMAKE_BINARY_DIR}/il-include)
file(MAKE_DIRECTORY ${il_headers})
file(CREATE_LINK /usr/include/IL ${il_headers}/IL SYMBOLIC)
file(CREATE_LINK /usr/include/stb ${il_headers}/stb SYMBOLIC)
add_library(gl_headers INTERFACE)
target_include_directories(gl_headers INTERFACE ${il_headers})
add_library(gl_real INTERFACE)
add_library(il_real INTERFACE)

# Every file of the program sees the GL layer's names in place of those
# the emulation lacks or gets wrong, and the two library calls emscripten's
# libraries lack.
# (Through -Xclang: emcc takes a header after a plain -include for a file to
# precompile.)
add_compile_options("SHELL:-Xclang -include -Xclang ${CMAKE_SOURCE_DIR}/platform/web/web_compat.h"
                    "SHELL:-Xclang -include -Xclang ${CMAKE_SOURCE_DIR}/platform/web/web_gl.h")

add_subdirectory(platform)
add_subdirectory(archive)
add_subdirectory(render)
add_subdirectory(geometry)
add_subdirectory(effects)
add_subdirectory(shell)
# The native program's target is not the page's: its output stays apart.
set_target_properties(brastelwick man_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/native
                                                      EXCLUDE_FROM_ALL ON)
set_target_properties(man_page_file PROPERTIES EXCLUDE_FROM_ALL ON)
add_subdirectory(platform/web)
