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

# The libraries of the XLSX files (zlib, libzip, libxlsxwriter) and of the
# store's server (libpq with OpenSSL), built by scripts/windows-libs; found
# under the cross build's find root.
set(OSTREL_WINDOWS_LIBS "" CACHE PATH "Folder of the Windows libraries built by scripts/windows-libs")
if(NOT OSTREL_WINDOWS_LIBS AND EXISTS ${PROJECT_SOURCE_DIR}/build-windows-sdk/windows-libs)
    set(OSTREL_WINDOWS_LIBS ${PROJECT_SOURCE_DIR}/build-windows-sdk/windows-libs CACHE PATH "" FORCE)
endif()
if(OSTREL_WINDOWS_LIBS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${OSTREL_WINDOWS_LIBS})
    # The store's libpq is that folder's, built with TLS, not the SDK's one
    # without it (the SDK comes first in the find root).
    if(NOT EXISTS ${OSTREL_WINDOWS_LIBS}/bin/libpq.dll)
        message(FATAL_ERROR "${OSTREL_WINDOWS_LIBS} has no libpq.dll: run scripts/windows-libs again")
    endif()
    set(PostgreSQL_INCLUDE_DIR ${OSTREL_WINDOWS_LIBS}/include/postgresql CACHE PATH "" FORCE)
    set(PostgreSQL_LIBRARY ${OSTREL_WINDOWS_LIBS}/lib/libpq.a CACHE FILEPATH "" FORCE)
endif()
