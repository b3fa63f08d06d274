# The browser build, with Emscripten: SDL2 and SDL2_image come only from their WebAssembly
# builds (tools/web-sdl.sh), whose prefixes KELVRA_WEB_SDL2 and KELVRA_WEB_SDL2_IMAGE name.
# pkg-config is never asked: it knows only the host's x86-64 libraries and would hand them over.
foreach(prefix KELVRA_WEB_SDL2 KELVRA_WEB_SDL2_IMAGE)
  if(NOT IS_DIRECTORY "${${prefix}}")
    message(FATAL_ERROR "${prefix} must name a WebAssembly install prefix (see tools/web-sdl.sh)")
  endif()
endforeach()
# Emscripten's toolchain looks for packages only under its own root; these prefixes join it.
list(APPEND CMAKE_FIND_ROOT_PATH "${KELVRA_WEB_SDL2}" "${KELVRA_WEB_SDL2_IMAGE}")
find_package(SDL2 CONFIG REQUIRED PATHS "${KELVRA_WEB_SDL2}/lib/cmake/SDL2" NO_DEFAULT_PATH)
# SDL2_image's own package file asks for libpng even when stb_image reads the PNG files, so
# its static library is taken as it is.
set(KELVRA_WEB_IMAGE_LIB "${KELVRA_WEB_SDL2_IMAGE}/lib/libSDL2_image.a")
if(NOT EXISTS "${KELVRA_WEB_IMAGE_LIB}")
  message(FATAL_ERROR "no ${KELVRA_WEB_IMAGE_LIB}")
endif()
add_library(kelvra_web_sdl2_image STATIC IMPORTED)
set_target_properties(kelvra_web_sdl2_image PROPERTIES
  IMPORTED_LOCATION "${KELVRA_WEB_IMAGE_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${KELVRA_WEB_SDL2_IMAGE}/include/SDL2"
  INTERFACE_LINK_LIBRARIES SDL2::SDL2-static)
set(KELVRA_SDL_LIBS SDL2::SDL2-static kelvra_web_sdl2_image)

# The page: the project's own shell around the game's canvas, and the nine pictures and the
# lengths file packed beside it and placed in the program's working folder, where the game
# opens them by their bare names.
function(kelvra_web_page target)
  set(page "${PROJECT_SOURCE_DIR}/web/shell.html")
  set(preload)
  set(depends "${page}")
  foreach(file ${KELVRA_DATA_NAMES})
    list(APPEND preload "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/${file}@/${file}")
    list(APPEND depends "${PROJECT_SOURCE_DIR}/assets/${file}")
  endforeach()
  set_target_properties(${target} PROPERTIES SUFFIX ".html" LINK_DEPENDS "${depends}")
  target_link_options(${target} PRIVATE
    # The game's loops wait in place (a lifted ring, the win's delays): Asyncify lets them
    # hand the page back to the browser and carry on where they were.
    -sASYNCIFY
    -sALLOW_MEMORY_GROWTH=1
    # Asyncify unwinds main to the page at its first wait, so the runtime outlives the call
    # that started it; with this, main's real return after Exit still ends the program, runs
    # static destruction as on the desktop, and tells the page (its onExit).
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # Debian's emcc 3.1.6 crashes in its HTML minifier.
    -sMINIFY_HTML=0
    "SHELL:--shell-file ${page}"
    ${preload})
endfunction()
