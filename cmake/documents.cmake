# SPDX-License-Identifier: MIT
# The documents in share/doc/vgademos, in the form Debian wants them: the
# machine-readable copyright file, the upstream changelog (CHANGELOG.md) and
# the README, compressed with gzip -9 -n so that a build writes the same
# bytes. Then the AppStream metadata, its releases from
# CHANGELOG.md, and the bash completion. Included by packaging.cmake; adds
# the files it writes to DEMOS_DOCS.
set(DEMOS_DOCS)
find_program(DEMOS_GZIP gzip REQUIRED)

# The copyright file, machine-readable: debian/copyright, which names the
# source's files (the project's own and the text font's).
configure_file(debian/copyright ${DIST}/copyright COPYONLY)
list(APPEND DEMOS_DOCS ${DIST}/copyright)

# Both changelogs start with this version: a release gets its entries.
file(READ CHANGELOG.md _changes)
string(REGEX MATCH "\n## ([^ \n]+) - " _top "${_changes}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md starts with version \"${CMAKE_MATCH_1}\", not the "
    "project's ${PROJECT_VERSION}: add its entry")
endif()
file(STRINGS debian/changelog _debian_top LIMIT_COUNT 1)
if(NOT _debian_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}-[0-9]+\\) ")
  message(FATAL_ERROR "debian/changelog starts with \"${_debian_top}\", not version "
    "${PROJECT_VERSION}-N: add its entry")
endif()

# The Debian changelog is the Debian package's alone: its build installs it.
foreach(doc CHANGELOG.md:changelog README.md:README.md)
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 source)
  list(GET doc 1 target)
  add_custom_command(OUTPUT ${DIST}/${target}.gz
    COMMAND ${DEMOS_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${DIST}/${target}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${target}"
    VERBATIM)
  list(APPEND DEMOS_DOCS ${DIST}/${target}.gz)
endforeach()
install(FILES ${DEMOS_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# AppStream: a release for each "## VERSION - DATE" of CHANGELOG.md, its
# list items as the release's description.
function(demos_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "`" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(DEMOS_METAINFO_RELEASES "")
set(_rest "${_changes}")
while(TRUE)
  string(REGEX MATCH "\n## ([^ \n]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])[^\n]*\n"
    _heading "${_rest}")
  if(NOT _heading)
    break()
  endif()
  set(_version ${CMAKE_MATCH_1})
  set(_date ${CMAKE_MATCH_2})
  string(FIND "${_rest}" "${_heading}" _at)
  string(LENGTH "${_heading}" _length)
  math(EXPR _at "${_at} + ${_length}")
  string(SUBSTRING "${_rest}" ${_at} -1 _rest)
  string(FIND "${_rest}" "\n## " _next)
  string(SUBSTRING "${_rest}" 0 ${_next} _body)
  # One item per "- " line, its continuation lines joined to it.
  string(REGEX REPLACE "\n[ \t]+" " " _body "\n${_body}")
  set(_items "")
  while(_body MATCHES "\n- ([^\n]*)(.*)")
    set(_body "${CMAKE_MATCH_2}")
    demos_xml_escape(_item "${CMAKE_MATCH_1}")
    string(APPEND _items "\n          <li>${_item}</li>")
  endwhile()
  if(_items STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md: release ${_version} lists no changes (\"- ...\" lines)")
  endif()
  string(APPEND DEMOS_METAINFO_RELEASES "
    <release version=\"${_version}\" date=\"${_date}\">
      <description>
        <ul>${_items}
        </ul>
      </description>
    </release>")
endwhile()
set(DEMOS_APPSTREAM_ID org.vgademos.vgademos)
set(DEMOS_PICTURES_URL "https://vgademos.org/pictures" CACHE STRING
  "Where the pictures of docs/pictures are published, for the AppStream screenshots")
# The launchables and binaries: the launcher's, then each demo's.
set(DEMOS_METAINFO_LAUNCHABLES "")
set(DEMOS_METAINFO_BINARIES "")
foreach(name vgademos ${DEMOS_PROGRAMS})
  string(APPEND DEMOS_METAINFO_LAUNCHABLES
    "\n  <launchable type=\"desktop-id\">${DEMOS_DESKTOP_PREFIX}.${name}.desktop</launchable>")
  string(APPEND DEMOS_METAINFO_BINARIES "\n    <binary>${name}</binary>")
endforeach()
# The demos, each as its desktop entry names and describes it.
set(DEMOS_METAINFO_DEMOS "")
foreach(name ${DEMOS_PROGRAMS})
  file(STRINGS ${name}/${name}.desktop.in _entry REGEX "^(Name|Comment)=")
  set(_title "")
  set(_comment "")
  foreach(_line IN LISTS _entry)
    if(_line MATCHES "^Name=(.*)")
      set(_title "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^Comment=(.*)")
      set(_comment "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_title STREQUAL "" OR _comment STREQUAL "")
    message(FATAL_ERROR "${name}/${name}.desktop.in lacks its Name or Comment")
  endif()
  string(SUBSTRING "${_comment}" 0 1 _first)
  string(TOLOWER "${_first}" _first)
  string(SUBSTRING "${_comment}" 1 -1 _rest)
  demos_xml_escape(_item "${_title}: ${_first}${_rest}.")
  string(APPEND DEMOS_METAINFO_DEMOS "\n      <li>${_item}</li>")
endforeach()
# The screenshots: each demo's (NAME/pictures.txt, where it has one), the
# first the default.
set(DEMOS_METAINFO_SCREENSHOTS "")
foreach(name ${DEMOS_PROGRAMS})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${name}/pictures.txt)
    continue()
  endif()
  file(STRINGS ${name}/pictures.txt _shots REGEX "^shot ")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/pictures.txt)
  foreach(_line IN LISTS _shots)
    if(NOT _line MATCHES "^shot ([^ ]+) [^ ]+ (.+)$")
      message(FATAL_ERROR "${name}/pictures.txt: cannot read \"${_line}\"")
    endif()
    set(_picture ${CMAKE_MATCH_1})
    demos_xml_escape(_caption "${CMAKE_MATCH_2}")
    set(_type "")
    if(DEMOS_METAINFO_SCREENSHOTS STREQUAL "")
      set(_type " type=\"default\"")
    endif()
    string(APPEND DEMOS_METAINFO_SCREENSHOTS "
    <screenshot${_type}>
      <caption>${_caption}</caption>
      <image type=\"source\" width=\"1600\" height=\"1200\">${DEMOS_PICTURES_URL}/${_picture}.png</image>
    </screenshot>")
  endforeach()
endforeach()
configure_file(data/metainfo.xml.in ${DIST}/${DEMOS_APPSTREAM_ID}.metainfo.xml @ONLY)
list(APPEND DEMOS_DOCS ${DIST}/${DEMOS_APPSTREAM_ID}.metainfo.xml)
install(FILES ${DIST}/${DEMOS_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Bash completion: one script, found under each command's name.
set(_completions ${DIST}/bash-completion)
file(MAKE_DIRECTORY ${_completions})
# The demos' names come from the top-level list.
configure_file(data/bash-completion/vgademos ${_completions}/vgademos @ONLY)
set(_completion_files ${_completions}/vgademos)
foreach(name ${DEMOS_PROGRAMS})
  file(CREATE_LINK vgademos ${_completions}/${name} SYMBOLIC)
  list(APPEND _completion_files ${_completions}/${name})
endforeach()
install(FILES ${_completion_files}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
