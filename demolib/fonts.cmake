# The 8x8 machine font, and the 8x16 text font converted at build time from
# GNU Unifont (Debian package unifont).
target_sources(demolib PRIVATE src/machine/romfont.cpp)

find_file(UNIFONT_HEX unifont.hex PATHS /usr/share/unifont NO_DEFAULT_PATH REQUIRED
  DOC "GNU Unifont in .hex form (Debian package unifont)")
add_custom_command(
  OUTPUT ${GENERATED}/text_font.cpp
  COMMAND gen_textfont ${UNIFONT_HEX} > ${GENERATED}/text_font.cpp
  DEPENDS gen_textfont ${UNIFONT_HEX}
  COMMENT "Converting the 8x16 text font from Unifont")
target_sources(demolib PRIVATE ${GENERATED}/text_font.cpp)
