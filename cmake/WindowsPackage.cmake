# The Windows programs: their version resource, and what `cmake --install`
# puts beside them so that the folder runs on a PC without anything else:
# the Qt DLLs and plugins they load, SQLite, libpq and OpenSSL, the mingw
# runtime, the templates, the documents' fonts and LEGGIMI.txt. scripts/windows-build
# zips that folder and builds the installer from it.

# Every program gets the version resource, the tests too: they check what
# the main window's caption reads from it.
set(OSTREL_VERSION_BUILD 0)
set(OSTREL_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/Ostrel.manifest)
get_property(_tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
foreach(program Ostrel ostrelctl ${_tests})
    get_target_property(_type ${program} TYPE)
    if(NOT _type STREQUAL "EXECUTABLE")
        continue()
    endif()
    set(OSTREL_RC_NAME ${program})
    set(OSTREL_RC_FILE ${program}.exe)
    if(program STREQUAL "Ostrel")
        set(OSTREL_RC_DESCRIPTION "Ostrel - riaccertamento straordinario dei residui")
    elseif(program STREQUAL "ostrelctl")
        set(OSTREL_RC_DESCRIPTION "Ostrel - comandi senza finestre")
    else()
        set(OSTREL_RC_DESCRIPTION "Ostrel - prova ${program}")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in
                   ${CMAKE_BINARY_DIR}/packaging/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/packaging/${program}.rc)
endforeach()
# The window program has no console window of its own.
set_target_properties(Ostrel PROPERTIES WIN32_EXECUTABLE ON)

install(TARGETS Ostrel ostrelctl RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/templates/ DESTINATION modelli)
install(FILES ${OSTREL_SHIPPED_FONTS} DESTINATION fonts)
# LEGGIMI.txt as Notepad reads it on an Italian PC: Windows-1252, CR LF.
configure_file(${PROJECT_SOURCE_DIR}/packaging/LEGGIMI.txt ${CMAKE_BINARY_DIR}/packaging/LEGGIMI.utf8 @ONLY)
execute_process(COMMAND iconv -f UTF-8 -t WINDOWS-1252 ${CMAKE_BINARY_DIR}/packaging/LEGGIMI.utf8
                OUTPUT_VARIABLE _leggimi COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" _leggimi "${_leggimi}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/LEGGIMI.txt "${_leggimi}")
install(FILES ${CMAKE_BINARY_DIR}/packaging/LEGGIMI.txt DESTINATION .)

# Qt's Italian texts of the standard menus and dialogs, looked for in a
# folder beside the program (Debian's qt6-translations-l10n: a .qm file is
# the same on every platform). The tests run from the build tree, so the
# file goes beside them too.
find_file(OSTREL_QT_TRANSLATION qtbase_it.qm
          PATHS ${QT_HOST_PATH}/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${OSTREL_QT_TRANSLATION} DESTINATION translations)
foreach(folder bin tests)
    file(COPY ${OSTREL_QT_TRANSLATION} DESTINATION ${CMAKE_BINARY_DIR}/${folder}/translations)
endforeach()

# The plugins Qt loads: the window system (offscreen for ostrelctl's reports
# on a machine without a desktop), the style, and the SQL drivers of the
# store and of the accounting database.
set(OSTREL_QT_PLUGINS
    platforms/qwindows.dll platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll
    sqldrivers/qsqlite.dll sqldrivers/qsqlodbc.dll sqldrivers/qsqlpsql.dll)
set(_qt_plugins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
set(_plugin_files)
foreach(plugin ${OSTREL_QT_PLUGINS})
    get_filename_component(folder ${plugin} DIRECTORY)
    install(FILES ${_qt_plugins}/${plugin} DESTINATION ${folder})
    list(APPEND _plugin_files ${_qt_plugins}/${plugin})
endforeach()

# The DLLs the programs and the plugins import, from the SDK (which holds
# the mingw runtime too) and from scripts/windows-libs' folder, whose libpq
# (with TLS) wins over the SDK's: Qt's QPSQL driver loads the same one.
# Those are also put beside the programs and tests of the build, which run
# from there.
set(_dll_dirs "${QT6_INSTALL_PREFIX}/bin")
if(OSTREL_WINDOWS_LIBS)
    list(APPEND _dll_dirs "${OSTREL_WINDOWS_LIBS}/bin")
    file(GLOB _libs_dlls "${OSTREL_WINDOWS_LIBS}/bin/*.dll")
    set(_tests_folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    if(NOT _tests_folder)
        set(_tests_folder ${CMAKE_BINARY_DIR})
    endif()
    foreach(folder ${CMAKE_BINARY_DIR}/bin ${_tests_folder})
        file(COPY ${_libs_dlls} DESTINATION ${folder})
    endforeach()
endif()
find_program(OSTREL_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
install(CODE "
    cmake_policy(VERSION 3.21)
    set(OBJDUMP \"${OSTREL_OBJDUMP}\")
    set(DLL_DIRS \"${_dll_dirs}\")
    set(FILES \"$<TARGET_FILE:Ostrel>\" \"$<TARGET_FILE:ostrelctl>\" ${_plugin_files})
    include(\"${CMAKE_CURRENT_LIST_DIR}/InstallWindowsDlls.cmake\")
")
