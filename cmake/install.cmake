# cmake --install: the programs and the stand-ins in bin, kyrolink in lib/sparkwheel (where the
# installed programs look for it: their run path), a bash completion for each program, and the
# documents in share/doc/sparkwheel. The manual pages are man/'s, the console's desktop files
# app/'s. Programs that do not exist in this build (a folder still being written) are skipped.
include(GNUInstallDirs)

set(sparkwheel_installed_programs sparkwheel sparkwheel-decode sparkwheel-key sparkwheel-keyd
  sparkwheel-log sparkwheel-ports sparkwheel-sample sparkwheel-settings keyer-sim hamlog-sim
  logger32-sim)
set(sparkwheel_library_run_path "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/sparkwheel")

foreach(program ${sparkwheel_installed_programs})
  if(NOT TARGET ${program})
    continue()
  endif()
  # The installed program finds kyrolink through its run path: nothing beside it in bin. It is
  # written as the old DT_RPATH, which the loader also reads for a dlopen called from another
  # library (a sanitizer's interceptor wraps the program's call); a DT_RUNPATH would be read
  # only for calls made from the program's own code.
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "${sparkwheel_library_run_path}")
  set_property(TARGET ${program} APPEND PROPERTY LINK_OPTIONS "-Wl,--disable-new-dtags")
  if(NOT program STREQUAL "sparkwheel")  # the console's install rule is app/'s
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/completion/sparkwheel.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
