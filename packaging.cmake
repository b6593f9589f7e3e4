# SPDX-License-Identifier: MIT
# The installation: programs, launcher, point files, man pages, desktop
# entries, icons, AppStream metadata, bash completion and the documents.
# tools/build-deb.sh makes the Debian package of it.
set(DIST ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${DIST})

# The launcher finds the point files relative to itself, so a moved
# installation still runs.
file(RELATIVE_PATH DEMOS_DATA_FROM_BIN ${DEMOS_FULL_BINDIR} ${DEMOS_FULL_DATADIR})
configure_file(tools/vgademos.in ${PROJECT_BINARY_DIR}/vgademos @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)

# Desktop entries name the configured folders (Exec and Path are absolute).
set(DEMOS_BIN_DIR ${DEMOS_FULL_BINDIR})
set(DEMOS_DATA_DIR ${DEMOS_FULL_DATADIR})
set(DEMOS_DESKTOP_FILES)
# Each demo's folder holds its entry (NAME/NAME.desktop.in); the launcher's
# is data/desktop/vgademos.desktop.in. Installed under reverse-DNS names
# (DEMOS_DESKTOP_PREFIX.NAME.desktop), as the desktop-entry and AppStream
# specifications want them, and the AppStream metadata lists them so.
set(DEMOS_DESKTOP_PREFIX org.vgademos)
foreach(name ${DEMOS_PROGRAMS} vgademos)
  set(entry ${name}/${name}.desktop.in)
  if(name STREQUAL vgademos)
    set(entry data/desktop/vgademos.desktop.in)
  endif()
  configure_file(${entry} ${DIST}/${DEMOS_DESKTOP_PREFIX}.${name}.desktop @ONLY)
  list(APPEND DEMOS_DESKTOP_FILES ${DIST}/${DEMOS_DESKTOP_PREFIX}.${name}.desktop)
endforeach()

# Man pages in section 6, made by help2man from each program's --help, with
# the sections --help does not have from NAME/NAME.h2m in each demo's folder
# (the launcher's: docs/man/vgademos.h2m), then the shared ones of docs/man/
# (the host's keys and the exit codes for the demos, the environment for
# all). --help's own "Keys:" and "Exit status:" paragraphs are left out of
# the pages, which say it in their KEYS and EXIT STATUS sections. The date
# is the last commit's, so that a build of one commit writes the same pages.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  message(FATAL_ERROR "help2man and gzip make the man pages: run tools/install-deps.sh")
endif()
# The date of the pages: SOURCE_DATE_EPOCH when it is set, else the time of
# the last commit, so that a build of one commit writes the same pages;
# outside a checkout, today (help2man is never given an empty one).
set(DEMOS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(DEMOS_SOURCE_DATE_EPOCH STREQUAL "" AND GIT_FOUND AND DEMOS_GIT_DESCRIBE)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE DEMOS_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT DEMOS_SOURCE_DATE_EPOCH STREQUAL "" AND NOT DEMOS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH=${DEMOS_SOURCE_DATE_EPOCH} is not a number of seconds")
endif()
set(DEMOS_DATE_ENV)
if(NOT DEMOS_SOURCE_DATE_EPOCH STREQUAL "")
  set(DEMOS_DATE_ENV SOURCE_DATE_EPOCH=${DEMOS_SOURCE_DATE_EPOCH})
endif()
# Every page ends with the copyright and licence lines of --version.
string(REPLACE "\n" "\n.br\n" _copyright_roff "${DEMOS_LICENCE_TEXT}")
file(CONFIGURE OUTPUT ${DIST}/copyright.h2m CONTENT "[COPYRIGHT]\n${_copyright_roff}\n" @ONLY)
# The pages name one another from the list of programs: @DEMOS_MAN_DEMOS@
# the demos in a sentence (the launcher's), @DEMOS_MAN_SEE_ALSO@ every page
# but its own.
set(_pages ${DEMOS_PROGRAMS})
list(TRANSFORM _pages PREPEND ".BR ")
list(TRANSFORM _pages APPEND " (6)")
list(POP_BACK _pages _last)
list(JOIN _pages ",\n" DEMOS_MAN_DEMOS)
if(_pages)
  string(APPEND DEMOS_MAN_DEMOS "\nand\n")
endif()
string(APPEND DEMOS_MAN_DEMOS "${_last}.")
set(DEMOS_MAN_PAGES)
set(DEMOS_MAN_SOURCES)
file(MAKE_DIRECTORY ${DIST}/man-help)
foreach(name ${DEMOS_PROGRAMS} vgademos)
  set(_others ${DEMOS_PROGRAMS} vgademos)
  list(REMOVE_ITEM _others ${name})
  list(TRANSFORM _others PREPEND ".BR ")
  list(TRANSFORM _others APPEND " (6)")
  list(JOIN _others ",\n" DEMOS_MAN_SEE_ALSO)
  if(name STREQUAL vgademos)
    set(help_of ${PROJECT_BINARY_DIR}/vgademos)
    set(program_depends ${PROJECT_BINARY_DIR}/vgademos)
    set(summary "run the VGA demos one after the other")
    set(sections docs/man/vgademos.h2m)
    set(shared docs/man/environment.h2m)
  else()
    set(help_of $<TARGET_FILE:${name}>)
    set(program_depends ${name})
    # --help lists the recordings the plugin adds once it is built.
    if(TARGET vgademos_recorder)
      list(APPEND program_depends vgademos_recorder)
    endif()
    set(sections ${name}/${name}.h2m)
    # The host's keys and the exit codes, the same in every demo, after
    # the demo's own (a demo adds its own codes with [>EXIT STATUS]).
    set(shared docs/man/keys.h2m docs/man/exit-status.h2m docs/man/environment.h2m)
    # Each demo's folder gives its summary.
    get_target_property(summary ${name} DEMOS_SUMMARY)
    if(NOT summary)
      message(FATAL_ERROR "${name}/CMakeLists.txt gives no DEMOS_SUMMARY for its man page")
    endif()
  endif()
  configure_file(${sections} ${DIST}/${name}.h2m @ONLY)
  # What help2man runs: the program, its --help without those paragraphs
  # and without a demo's one-line summary, which DESCRIPTION says in full.
  set(program ${DIST}/man-help/${name})
  file(GENERATE OUTPUT ${program}
    CONTENT "#!/bin/sh\n\"${help_of}\" \"$@\" | sed -e '2{/^A VGA demonstration\\./d}' -e '/^Keys:/,/^$/d' -e '/^Exit status:/,/^$/d'\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  list(TRANSFORM shared PREPEND "--include=${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE shared_includes)
  add_custom_command(OUTPUT ${DIST}/${name}.6 ${DIST}/${name}.6.gz
    COMMAND ${CMAKE_COMMAND} -E env ${DEMOS_DATE_ENV}
            ${HELP2MAN} --no-info --section=6 --name=${summary}
            "--version-string=${name} (${PROJECT_NAME}) ${PROJECT_VERSION}"
            --include=${DIST}/${name}.h2m
            ${shared_includes}
            --include=${DIST}/copyright.h2m
            --output=${DIST}/${name}.6 ${program}
    COMMAND ${GZIP} -9 -n -c ${DIST}/${name}.6 > ${DIST}/${name}.6.gz
    DEPENDS ${program_depends} ${DIST}/${name}.h2m ${shared} ${DIST}/copyright.h2m
    COMMENT "Writing the man page ${name}(6)"
    VERBATIM)
  list(APPEND DEMOS_MAN_PAGES ${DIST}/${name}.6.gz)
  list(APPEND DEMOS_MAN_SOURCES ${DIST}/${name}.6)
endforeach()

# Icons from the demos' own pictures, rendered headless by tools/make-icons.sh.
find_program(IMAGEMAGICK_CONVERT convert)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT IMAGEMAGICK_CONVERT OR NOT RSVG_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert and rsvg-convert make the icons: run "
    "tools/install-deps.sh")
endif()
set(DEMOS_ICON_SIZES 16 22 24 32 48 64 128 256)
set(DEMOS_ICONS)
foreach(size ${DEMOS_ICON_SIZES})
  foreach(name ${DEMOS_PROGRAMS} vgademos)
    list(APPEND DEMOS_ICONS ${DIST}/icons/${size}x${size}/apps/${name}.png)
  endforeach()
endforeach()
# The small icons drawn by hand, for the demos whose shot is a blur at 24
# pixels or less.
file(GLOB _small_icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/*-small.svg)
# Each demo's folder says which of its moments its icon shows (DEMOS_ICON).
set(_icon_demos)
foreach(name ${DEMOS_PROGRAMS})
  get_target_property(icon ${name} DEMOS_ICON)
  if(NOT icon)
    message(FATAL_ERROR "${name}/CMakeLists.txt gives no DEMOS_ICON for its icon")
  endif()
  list(APPEND _icon_demos "${name}:$<TARGET_FILE:${name}>:${icon}")
endforeach()
add_custom_command(OUTPUT ${DEMOS_ICONS}
  COMMAND ${PROJECT_SOURCE_DIR}/tools/make-icons.sh ${DIST}/icons ${PROJECT_SOURCE_DIR}/data
          ${_icon_demos}
  DEPENDS ${DEMOS_PROGRAMS} tools/make-icons.sh data/POINTS1.DAT data/points2.dat ${_small_icons}
  COMMENT "Rendering the icons"
  VERBATIM)

include(cmake/documents.cmake)
add_custom_target(dist ALL DEPENDS ${DEMOS_MAN_PAGES} ${DEMOS_ICONS} ${DEMOS_DOCS})

install(TARGETS ${DEMOS_PROGRAMS} RUNTIME DESTINATION ${DEMOS_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/vgademos DESTINATION ${DEMOS_INSTALL_BINDIR})
install(FILES data/POINTS1.DAT data/points2.dat DESTINATION ${DEMOS_INSTALL_DATADIR})
install(FILES ${DEMOS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DEMOS_DESKTOP_FILES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(DIRECTORY ${DIST}/icons/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)

