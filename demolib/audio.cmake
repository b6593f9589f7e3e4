# SPDX-License-Identifier: MIT
# The speaker: the sound device (SDL audio) and WAV files (libsndfile).
find_package(SDL2 REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
demolib_layer(demolib_audio SEES hardware ${DEMOS_HOST_VIEW_OF_RUN} hosts/audio SOURCES src/hosts/audio/audio.cpp
  src/hosts/audio/speaker_render.cpp src/hosts/audio/speaker_stream.cpp)
demolib_host(demolib_audio)
target_link_libraries(demolib_audio PUBLIC SDL2::SDL2 PkgConfig::SNDFILE)
# SDL opens ALSA itself; linking it too lets us keep its messages off the
# terminal when there is no sound card (libsdl2-dev brings libasound2-dev).
pkg_check_modules(ALSA IMPORTED_TARGET alsa)
if(ALSA_FOUND)
  target_compile_definitions(demolib_audio PRIVATE DEMOS_HAVE_ALSA)
  target_link_libraries(demolib_audio PUBLIC PkgConfig::ALSA)
endif()
