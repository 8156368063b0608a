# The cross build's libraries, from the folder scripts/build-windows-deps fills (ORVEL_WINDOWS_DEPS).
# The rest of the build names its libraries by their pkg-config targets (PkgConfig::CURL ...); here
# those names are given to the static Windows builds, so nothing below has to tell the builds apart.
if(NOT ORVEL_WINDOWS_DEPS OR NOT EXISTS ${ORVEL_WINDOWS_DEPS}/.complete)
  message(FATAL_ERROR "No Windows libraries at '${ORVEL_WINDOWS_DEPS}'. Build with scripts/build-windows, or set "
                      "ORVEL_WINDOWS_DEPS to the folder scripts/build-windows-deps prints.")
endif()
list(APPEND CMAKE_PREFIX_PATH ${ORVEL_WINDOWS_DEPS})
# A new library folder (other versions): forget where the packages were found in the old one.
if(NOT ORVEL_WINDOWS_DEPS STREQUAL ORVEL_WINDOWS_DEPS_FOUND_IN)
  foreach(package CURL libzip glfw3 WebP GTest nlohmann_json fmt spdlog)
    unset(${package}_DIR CACHE)
  endforeach()
  unset(ORVEL_WIN_UTF8PROC CACHE)
  set(ORVEL_WINDOWS_DEPS_FOUND_IN ${ORVEL_WINDOWS_DEPS} CACHE INTERNAL "")
endif()

# The packages' own config files expect their consumers to have found these first.
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(libzip CONFIG REQUIRED)
find_package(glfw3 CONFIG REQUIRED)
find_package(WebP CONFIG REQUIRED)

function(orvel_windows_target name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(PkgConfig::${name} INTERFACE ${ARGN})
endfunction()
orvel_windows_target(CURL CURL::libcurl)
orvel_windows_target(LIBZIP libzip::zip)
orvel_windows_target(GLFW glfw gdi32)
orvel_windows_target(WEBP WebP::webp)
# ISA-L: built by its own makefile, so no package file; the archive and its headers.
orvel_windows_target(ISAL ${ORVEL_WINDOWS_DEPS}/lib/libisal.a)
target_include_directories(PkgConfig::ISAL INTERFACE ${ORVEL_WINDOWS_DEPS}/include)
# utf8proc installs no CMake package; a library folder made before it was added has none at all.
find_library(ORVEL_WIN_UTF8PROC NAMES utf8proc PATHS ${ORVEL_WINDOWS_DEPS}/lib NO_DEFAULT_PATH)
if(ORVEL_WIN_UTF8PROC AND EXISTS ${ORVEL_WINDOWS_DEPS}/include/utf8proc.h)
  orvel_windows_target(UTF8PROC ${ORVEL_WIN_UTF8PROC})
  target_include_directories(PkgConfig::UTF8PROC INTERFACE ${ORVEL_WINDOWS_DEPS}/include)
  target_compile_definitions(PkgConfig::UTF8PROC INTERFACE UTF8PROC_STATIC)
else()
  message(STATUS "No utf8proc in ${ORVEL_WINDOWS_DEPS}: case folding covers ASCII letters only")
endif()

# stb: the Linux package's headers; the image decoder's and resizer's implementations are compiled
# once here.
set(stb_impl ${CMAKE_BINARY_DIR}/generated/stb_image_impl.c)
file(CONFIGURE OUTPUT ${stb_impl} CONTENT "#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n#define STB_IMAGE_RESIZE_IMPLEMENTATION\n#include <stb_image_resize.h>\n")
add_library(orvel_stb_image STATIC ${stb_impl})
target_include_directories(orvel_stb_image SYSTEM PUBLIC ${ORVEL_WINDOWS_DEPS}/include ${ORVEL_WINDOWS_DEPS}/include/stb)
orvel_windows_target(STB orvel_stb_image)

# Dear ImGui: its own sources with the bundled font rasteriser. The backends are compiled by the
# main build from the same folder.
set(IMGUI_PC_INCLUDEDIR ${ORVEL_WINDOWS_DEPS}/src/imgui)
set(ORVEL_IMGUI_BACKENDS_DIR ${IMGUI_PC_INCLUDEDIR}/backends CACHE PATH "" FORCE)
add_library(orvel_imgui STATIC ${IMGUI_PC_INCLUDEDIR}/imgui.cpp ${IMGUI_PC_INCLUDEDIR}/imgui_draw.cpp
                               ${IMGUI_PC_INCLUDEDIR}/imgui_tables.cpp ${IMGUI_PC_INCLUDEDIR}/imgui_widgets.cpp
                               ${IMGUI_PC_INCLUDEDIR}/imgui_demo.cpp ${IMGUI_PC_INCLUDEDIR}/imgui_stdlib.cpp)
target_include_directories(orvel_imgui SYSTEM PUBLIC ${IMGUI_PC_INCLUDEDIR})
target_compile_options(orvel_imgui PRIVATE -w) # its own code, as released
orvel_windows_target(IMGUI_PC orvel_imgui)

# The test server, header-only; no TLS on this side (see tests/CMakeLists.txt).
orvel_windows_target(HTTPLIB ws2_32)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${ORVEL_WINDOWS_DEPS}/include)
