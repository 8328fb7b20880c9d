# The "Guida di Ostrel": its HTML pages and PDF are built by scripts/guide
# into bin/guida of the Linux build (the pictures come from the Linux
# program), and installed beside the programs: on Windows a "guida" folder
# beside Ostrel.exe, on Linux share/ostrel/guida. The program finds either
# (core/app/GuideFolder).
set(OSTREL_GUIDE_DIR "${CMAKE_BINARY_DIR}/bin/guida" CACHE PATH
    "The guide's built pages (scripts/guide); the Windows build takes the Linux build's")
if(WIN32)
    if(EXISTS "${OSTREL_GUIDE_DIR}/index.html")
        install(DIRECTORY "${OSTREL_GUIDE_DIR}/" DESTINATION guida)
    else()
        message(WARNING "No guide in ${OSTREL_GUIDE_DIR} (scripts/guide builds it): "
                        "the package goes without it")
    endif()
else()
    include(GNUInstallDirs)
    install(TARGETS Ostrel ostrelctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Built after the programs: read at install time, so a later guide build counts.
    install(DIRECTORY "${OSTREL_GUIDE_DIR}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/ostrel/guida OPTIONAL)
endif()
