# Fails when a shell script that sets pipefail pipes a command into a reader
# that may stop before the end of its input (grep -q, head): the writer then
# dies of SIGPIPE and the pipe fails, at random, although the match was found.
# Capture the output, then match it.
#
#   cmake -DROOT=<repository> -P CheckScriptPipes.cmake
cmake_minimum_required(VERSION 3.21)

set(faults)
file(GLOB scripts "${ROOT}/scripts/*" "${ROOT}/.ci/*" "${ROOT}/bench/run")
foreach(script IN LISTS scripts)
    if(IS_DIRECTORY "${script}")
        continue()
    endif()
    file(READ "${script}" text)
    if(NOT text MATCHES "pipefail")
        continue()
    endif()
    # One list element a line: the characters CMake's lists treat specially
    # are replaced first, so that the line numbers hold.
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*#")
            continue()
        endif()
        # "|" but not "||", then an early-exiting reader.
        if(line MATCHES "(^|[^|])\\|[ \t]*(grep[ \t]+(-[A-Za-z]*[qm][A-Za-z]*|--quiet|--max-count)|head|tail[ \t]+-n?[ \t]*\\+?[0-9]*[ \t]*-q)([ \t]|$)")
            file(RELATIVE_PATH name "${ROOT}" "${script}")
            list(APPEND faults "${name}:${number}: ${line}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "An early-exiting reader after a pipe under pipefail:\n${text}")
endif()
