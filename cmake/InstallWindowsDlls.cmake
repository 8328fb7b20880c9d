# Run by `cmake --install` (see WindowsPackage.cmake): copies into the install
# folder every DLL of DLL_DIR that the FILES import, directly or through each
# other. Windows names DLLs regardless of case; DLL_DIR is on a Linux file
# system, so names are matched in lower case. What DLL_DIR does not hold is
# Windows' own.
file(GLOB candidates "${DLL_DIR}/*.dll")
foreach(path ${candidates})
    get_filename_component(name "${path}" NAME)
    string(TOLOWER "${name}" key)
    set("dll_${key}" "${path}")
endforeach()

set(queue ${FILES})
set(seen)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import ${imports})
        string(REPLACE "DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen OR NOT DEFINED "dll_${key}")
            continue()
        endif()
        list(APPEND seen "${key}")
        list(APPEND queue "${dll_${key}}")
        file(INSTALL "${dll_${key}}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
    endforeach()
endwhile()
