# The fonts the documents use (DejaVu Sans, from Debian's fonts-dejavu-core)
# go beside the programs on every system, with their licence: the report
# engine loads them from a "fonts" folder beside the executable, so that a
# document is the same whatever fonts the PC has. The tests run from the
# build tree, so the folder goes beside them too.
set(OSTREL_FONT_FILES DejaVuSans.ttf DejaVuSans-Bold.ttf)
find_path(OSTREL_DEJAVU_DIR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(OSTREL_DEJAVU_LICENSE copyright PATHS /usr/share/doc/fonts-dejavu-core
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_font_dir ${CMAKE_BINARY_DIR}/shipped-fonts)
set(OSTREL_SHIPPED_FONTS)
foreach(font ${OSTREL_FONT_FILES})
    configure_file(${OSTREL_DEJAVU_DIR}/${font} ${_font_dir}/${font} COPYONLY)
    list(APPEND OSTREL_SHIPPED_FONTS ${_font_dir}/${font})
endforeach()
configure_file(${OSTREL_DEJAVU_LICENSE} ${_font_dir}/LICENSE-DejaVu.txt COPYONLY)
list(APPEND OSTREL_SHIPPED_FONTS ${_font_dir}/LICENSE-DejaVu.txt)
# Where the executables are built: on Windows Qt's project setup puts the
# tests at the top of the build.
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(_beside ${CMAKE_BINARY_DIR}/bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
    set(_beside ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/tests)
endif()
foreach(folder ${_beside})
    file(COPY ${OSTREL_SHIPPED_FONTS} DESTINATION ${folder}/fonts)
endforeach()
