target_sources(demolib PRIVATE src/audio.cpp)
