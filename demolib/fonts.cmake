# SPDX-License-Identifier: MIT
# The 8x8 machine font, and the 8x16 text font converted at build time from
# the bold Terminus Font in its VGA cut (glyphs drawn for 9-dot cells), as
# the Debian package console-setup-linux ships it. The full Greek set holds
# the code page's symbols and double lines; the Uni2 set adds the few Latin
# letters the Greek one lacks.

set(_consolefonts_doc "Debian package console-setup-linux")
find_file(TEXT_FONT_SYMBOLS FullGreek-TerminusBoldVGA16.psf.gz PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH REQUIRED DOC "Terminus Font, bold VGA 8x16, Greek and symbols (${_consolefonts_doc})")
find_file(TEXT_FONT_LATIN Uni2-TerminusBoldVGA16.psf.gz PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH REQUIRED DOC "Terminus Font, bold VGA 8x16, Latin (${_consolefonts_doc})")
add_custom_command(
  OUTPUT ${GENERATED}/text_font.cpp
  COMMAND gen_textfont ${TEXT_FONT_SYMBOLS} ${TEXT_FONT_LATIN} > ${GENERATED}/text_font.cpp
  DEPENDS gen_textfont ${TEXT_FONT_SYMBOLS} ${TEXT_FONT_LATIN}
  COMMENT "Converting the 8x16 text font from Terminus Font")
target_sources(demolib_hardware PRIVATE ${GENERATED}/text_font.cpp)
