# Run by `cmake --install` (see WindowsPackage.cmake): copies into the install
# folder every DLL of the folders DLL_DIRS that the FILES import, directly or
# through each other. Windows names DLLs regardless of case; the folders are
# on a Linux file system, so names are matched in lower case. What no folder
# holds is Windows' own.
set(candidates)
foreach(dir ${DLL_DIRS})
    file(GLOB found "${dir}/*.dll")
    list(APPEND candidates ${found})
endforeach()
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
