# SPDX-License-Identifier: MIT
# The licences: the project's own (MIT, LICENSE) and that of the 8x16 text
# font, derived from Terminus Font (OFL-1.1). The font's copyright notice and
# licence are kept beside it (demolib/font/NOTICE and OFL-1.1.txt) exactly as
# its authors wrote them, so that they travel with every copy. Sets:
#   DEMOS_FONT_COPYRIGHT    the font's notice ("Copyright (c) ...", with its
#                           Reserved Font Name), lines joined by newlines
#   DEMOS_FONT_PREAMBLE     the lines its authors put before the licence
#   DEMOS_FONT_LICENSE      the full licence text
#   DEMOS_LICENCE_TEXT      what --version prints after its first line
set(DEMOS_COPYRIGHT "Copyright (c) 2026 the vgademos developers")

set(_font ${PROJECT_SOURCE_DIR}/demolib/font)
file(READ ${_font}/NOTICE DEMOS_FONT_PREAMBLE)
file(READ ${_font}/OFL-1.1.txt DEMOS_FONT_LICENSE)
function(_demos_font_fail what)
  message(FATAL_ERROR "demolib/font: ${what}; the build cannot state the text font's licence")
endfunction()
if(NOT DEMOS_FONT_LICENSE MATCHES "SIL OPEN FONT LICENSE Version 1.1")
  _demos_font_fail("OFL-1.1.txt holds no SIL Open Font License 1.1")
endif()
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
The 8x16 text font is derived from Terminus Font:
${DEMOS_FONT_COPYRIGHT}
License: SIL Open Font License 1.1 (OFL-1.1).
Both licences in full: ${CMAKE_INSTALL_FULL_DOCDIR}/copyright")
