# SPDX-License-Identifier: MIT
# The licences: the project's own (MIT, LICENSE) and that of the text font
# the build converts from Terminus Font (OFL-1.1). The font's copyright notice
# and licence text are read from the copyright file of the Debian package the
# font comes from, so that they travel with every copy exactly as its authors
# wrote them. Sets:
#   DEMOS_FONT_COPYRIGHT    the font's notice ("Copyright (c) ...", with its
#                           Reserved Font Name), lines joined by newlines
#   DEMOS_FONT_PREAMBLE     the lines its authors put before the licence
#   DEMOS_FONT_LICENSE      the full licence text
#   DEMOS_LICENCE_TEXT      what --version prints after its first line
set(DEMOS_COPYRIGHT "Copyright (c) 2026 the vgademos developers")

find_file(DEMOS_FONT_COPYRIGHT_FILE copyright.fonts.gz
  PATHS /usr/share/doc/console-setup-linux NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The copyright file of the fonts in the Debian package console-setup-linux")
if(NOT DEMOS_FONT_COPYRIGHT_FILE)
  message(FATAL_ERROR "The text font's licence is read from "
    "/usr/share/doc/console-setup-linux/copyright.fonts.gz, which is missing: run "
    "tools/install-deps.sh, or where documentation is not installed (a path-exclude in "
    "/etc/dpkg/dpkg.cfg.d) let it be and reinstall console-setup-linux")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DEMOS_FONT_COPYRIGHT_FILE})
find_program(DEMOS_GZIP gzip REQUIRED)
execute_process(COMMAND ${DEMOS_GZIP} -dc ${DEMOS_FONT_COPYRIGHT_FILE}
  OUTPUT_VARIABLE _fonts RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cannot read ${DEMOS_FONT_COPYRIGHT_FILE}")
endif()

# The file has a section per font family, each headed "== FILES"; Terminus
# Font's is the one that says it is licensed under the OFL.
function(_demos_font_fail what)
  message(FATAL_ERROR "${DEMOS_FONT_COPYRIGHT_FILE}: ${what}; the build cannot state the "
    "text font's licence")
endfunction()
string(FIND "${_fonts}" "Terminus Font is licensed under the SIL Open Font License" _start)
if(_start EQUAL -1)
  _demos_font_fail("no section for Terminus Font under the SIL Open Font License")
endif()
string(SUBSTRING "${_fonts}" ${_start} -1 _section)
string(FIND "${_section}" "\n== " _end)
if(NOT _end EQUAL -1)
  string(SUBSTRING "${_section}" 0 ${_end} _section)
endif()
string(FIND "${_section}" "SIL OPEN FONT LICENSE Version 1.1" _title)
if(_title EQUAL -1)
  _demos_font_fail("the Terminus Font section holds no SIL Open Font License 1.1")
endif()
# The licence starts at the rule above its title.
string(SUBSTRING "${_section}" 0 ${_title} _before)
string(FIND "${_before}" "\n---" _rule REVERSE)
if(_rule EQUAL -1)
  set(_rule ${_title})
endif()
string(SUBSTRING "${_section}" 0 ${_rule} DEMOS_FONT_PREAMBLE)
string(SUBSTRING "${_section}" ${_rule} -1 DEMOS_FONT_LICENSE)
string(STRIP "${DEMOS_FONT_PREAMBLE}" DEMOS_FONT_PREAMBLE)
string(STRIP "${DEMOS_FONT_LICENSE}" DEMOS_FONT_LICENSE)
# The notice: the paragraph that starts with "Copyright".
string(REGEX MATCH "(^|\n)Copyright [^\n]*(\n[^\n]+)*" DEMOS_FONT_COPYRIGHT "${DEMOS_FONT_PREAMBLE}")
string(STRIP "${DEMOS_FONT_COPYRIGHT}" DEMOS_FONT_COPYRIGHT)
if(NOT DEMOS_FONT_COPYRIGHT MATCHES "Reserved Font Name")
  _demos_font_fail("no copyright notice with a Reserved Font Name for Terminus Font")
endif()

set(DEMOS_LICENCE_TEXT "${DEMOS_COPYRIGHT}
License: MIT.
The 8x16 text font is converted from Terminus Font:
${DEMOS_FONT_COPYRIGHT}
License: SIL Open Font License 1.1 (OFL-1.1).
Both licences in full: ${CMAKE_INSTALL_FULL_DOCDIR}/copyright")
