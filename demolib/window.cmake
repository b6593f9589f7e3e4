target_sources(demolib PRIVATE src/window.cpp src/text_render.cpp)
