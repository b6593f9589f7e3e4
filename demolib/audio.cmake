# The speaker: the sound device (SDL audio) and WAV files (libsndfile).
find_package(SDL2 REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
target_sources(demolib PRIVATE src/audio.cpp src/speaker_render.cpp src/speaker_stream.cpp)
target_link_libraries(demolib PRIVATE SDL2::SDL2 PkgConfig::SNDFILE)
