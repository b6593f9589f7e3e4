# SPDX-License-Identifier: MIT
# The web page's host (Emscripten): the canvas display, the keyboard and the
# speaker through Web Audio, talking to the page through web_glue.js. The
# programs link it like any host; each becomes an ES module and a .wasm.
demolib_layer(demolib_web SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/web hosts/audio SOURCES
  src/hosts/audio/speaker_render.cpp
  src/hosts/web/web.cpp
  src/hosts/web/web_clock.cpp
  src/hosts/web/web_displays.cpp
  src/hosts/web/web_keys.cpp)
set(DEMOS_WEB_GLUE ${CMAKE_CURRENT_SOURCE_DIR}/src/hosts/web/web_glue.js)
demolib_host(demolib_web)
target_compile_options(demolib_common INTERFACE -fexceptions)
target_link_options(demolib INTERFACE
  -fexceptions
  # The programs block in the retrace wait, delays and key reads; Asyncify
  # turns those waits into returns to the browser.
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['web_sleep_until','web_yield']"
  -sMODULARIZE -sEXPORT_ES6 -sINVOKE_RUN=0
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','UTF8ToString']"
  "-sEXPORTED_FUNCTIONS=['_main','_web_animation_frame','_web_key_code_buffer','_web_key_down','_web_leave','_web_timeline','_web_moment','_web_study']"
  --js-library ${DEMOS_WEB_GLUE})
set_property(TARGET demolib APPEND PROPERTY INTERFACE_LINK_DEPENDS ${DEMOS_WEB_GLUE})
