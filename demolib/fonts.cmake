# SPDX-License-Identifier: MIT
# The 8x8 machine font, and the 8x16 text font: font/text_font.cpp, kept in
# the tree with its notice and licence (font/NOTICE, font/OFL-1.1.txt), so
# that the source builds anywhere. It was converted by tools/gen_textfont
# from the bold Terminus Font in its VGA cut (glyphs drawn for 9-dot
# cells), as the Debian package console-setup-linux ships it: the full
# Greek set holds the code page's symbols and double lines, the Uni2 set
# adds the few Latin letters the Greek one lacks. Where those fonts are
# installed, the target text_font converts it anew into the tree, and the
# test text_font_converted checks that the kept copy is what they give.
target_sources(demolib_hardware PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/font/text_font.cpp)

if(EMSCRIPTEN OR NOT TARGET gen_textfont)
  return()
endif()
find_file(TEXT_FONT_SYMBOLS FullGreek-TerminusBoldVGA16.psf.gz PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH DOC "Terminus Font, bold VGA 8x16, Greek and symbols (console-setup-linux)")
find_file(TEXT_FONT_LATIN Uni2-TerminusBoldVGA16.psf.gz PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH DOC "Terminus Font, bold VGA 8x16, Latin (console-setup-linux)")
if(TEXT_FONT_SYMBOLS AND TEXT_FONT_LATIN)
  add_custom_target(text_font
    COMMAND gen_textfont ${TEXT_FONT_SYMBOLS} ${TEXT_FONT_LATIN}
            > ${CMAKE_CURRENT_SOURCE_DIR}/font/text_font.cpp
    DEPENDS gen_textfont
    COMMENT "Converting the 8x16 text font into demolib/font/text_font.cpp"
    VERBATIM)
  set_property(GLOBAL PROPERTY DEMOS_TEXT_FONT_SOURCES ${TEXT_FONT_SYMBOLS} ${TEXT_FONT_LATIN})
endif()
