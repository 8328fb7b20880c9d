# The Windows build (scripts/windows-build: mingw-w64 and the Qt SDK of
# scripts/windows-toolchain): what the sources need before src/ is read.

if(CMAKE_CROSSCOMPILING)
    # The template engine is one header of a Debian package; give the cross
    # compiler that header alone, never the host's /usr/include.
    find_file(OSTREL_MUSTACHE_HEADER kainjow/mustache.hpp
              PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    configure_file(${OSTREL_MUSTACHE_HEADER} ${CMAKE_BINARY_DIR}/host-headers/kainjow/mustache.hpp
                   COPYONLY)
    include_directories(SYSTEM ${CMAKE_BINARY_DIR}/host-headers)
endif()

# The libraries of the XLSX files (zlib, libzip, libxlsxwriter), built by
# scripts/windows-libs; found under the cross build's find root.
set(OSTREL_WINDOWS_LIBS "" CACHE PATH "Folder of the Windows libraries built by scripts/windows-libs")
if(NOT OSTREL_WINDOWS_LIBS AND EXISTS ${PROJECT_SOURCE_DIR}/build-windows-sdk/windows-libs)
    set(OSTREL_WINDOWS_LIBS ${PROJECT_SOURCE_DIR}/build-windows-sdk/windows-libs CACHE PATH "" FORCE)
endif()
if(OSTREL_WINDOWS_LIBS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${OSTREL_WINDOWS_LIBS})
endif()
