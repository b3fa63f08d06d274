# The browser build, with Emscripten: SDL2 and SDL2_image come only from their WebAssembly
# builds (platforms/web/build-sdl.sh), whose prefixes KELVRA_WEB_SDL2 and KELVRA_WEB_SDL2_IMAGE name.
# pkg-config is never asked: it knows only the host's x86-64 libraries and would hand them over.
foreach(prefix KELVRA_WEB_SDL2 KELVRA_WEB_SDL2_IMAGE)
  if(NOT IS_DIRECTORY "${${prefix}}")
    message(FATAL_ERROR "${prefix} must name a WebAssembly install prefix (see platforms/web/build-sdl.sh)")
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
# Bulk memory, as SDL's build has it (platforms/web/build-sdl.sh): a memcpy becomes one memory.copy,
# where Emscripten's libc would call out to script for every copy of 512 bytes or more. Every
# browser the page supports has it (Chromium 75, Firefox 79, Safari 15).
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory)

# The page: the project's own page around the game's canvas (platforms/web/shell.html, which fetches
# the game itself, see there), and the data packs: the nine pictures and the lengths file in
# a shared pack and a language's, which the page places in the program's working folder,
# where the game opens them by their bare names. The packing is platforms/web/web_site.py's.
function(kelvra_web_page target)
  set(out "$<TARGET_FILE_DIR:${target}>")
  # The pictures with words (a file of its own in some language's folder, where the others are
  # links) go in a pack per language, kelvra-<code>.data, English's too (kelvra-en.data); the
  # shared pack keeps the rest. The page fetches the shared pack and the chosen language's, so
  # that a first visit costs the same in any language, however many there are.
  set(worded)
  foreach(name IN LISTS KELVRA_DATA_NAMES)
    foreach(code IN LISTS KELVRA_LANGUAGES)
      if(NOT IS_SYMLINK "${PROJECT_SOURCE_DIR}/assets/${code}/${name}")
        list(APPEND worded ${name})
        break()
      endif()
    endforeach()
  endforeach()
  set(shared ${KELVRA_DATA_NAMES})
  set(language_packs)
  if(worded)
    list(REMOVE_ITEM shared ${worded})
    foreach(code IN LISTS KELVRA_LANGUAGES ITEMS en)
      set(folder "${PROJECT_SOURCE_DIR}/assets/${code}")
      if(code STREQUAL "en")
        set(folder "${PROJECT_SOURCE_DIR}/assets")
      endif()
      list(TRANSFORM worded PREPEND "${folder}/" OUTPUT_VARIABLE files)
      set(language_pack "${CMAKE_CURRENT_BINARY_DIR}/kelvra-${code}.data")
      add_custom_command(OUTPUT "${language_pack}"
        COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/platforms/web/web_site.py" pack "${language_pack}" ${files}
        DEPENDS ${files} "${PROJECT_SOURCE_DIR}/platforms/web/web_site.py"
        COMMENT "Packing the pictures with words in ${code}")
      list(APPEND language_packs "${language_pack}")
    endforeach()
  endif()
  list(TRANSFORM shared PREPEND "${PROJECT_SOURCE_DIR}/assets/")
  set(data "${CMAKE_CURRENT_BINARY_DIR}/kelvra.data")
  add_custom_command(OUTPUT "${data}"
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/platforms/web/web_site.py" pack "${data}" ${shared}
    DEPENDS ${shared} "${PROJECT_SOURCE_DIR}/platforms/web/web_site.py"
    COMMENT "Packing the game's pictures without words and its lengths file")
  # The page, with the aliases of po/ALIASES written in as a JSON object for its choice of
  # language. Only that mark here: the page's words come next, and the site's tool fills in
  # the page's others.
  kelvra_language_aliases(pairs)
  set(aliases "")
  foreach(pair IN LISTS pairs)
    string(REPLACE " " "\": \"" pair "${pair}")
    list(APPEND aliases "\"${pair}\"")
  endforeach()
  list(JOIN aliases ", " aliases)
  file(READ "${PROJECT_SOURCE_DIR}/platforms/web/shell.html" text)
  string(REPLACE "@KELVRA_LANGUAGE_ALIASES@" "{${aliases}}" text "${text}")
  set(shell "${CMAKE_CURRENT_BINARY_DIR}/shell.html")
  file(WRITE "${shell}.new" "${text}")
  configure_file("${shell}.new" "${shell}" COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/platforms/web/shell.html" "${PROJECT_SOURCE_DIR}/po/ALIASES")
  # Then the page's own words, from the catalogues (platforms/web/page_words.py): English in
  # the page, with the languages written right to left, and each other language's in a
  # words-<code>.json beside it, which the page fetches for its language alone.
  set(page "${CMAKE_CURRENT_BINARY_DIR}/kelvra.html")
  set(catalogues ${KELVRA_LANGUAGES})
  list(TRANSFORM catalogues PREPEND "${PROJECT_SOURCE_DIR}/po/")
  list(TRANSFORM catalogues APPEND ".po")
  set(words_files ${KELVRA_LANGUAGES})
  list(TRANSFORM words_files PREPEND "${CMAKE_CURRENT_BINARY_DIR}/words-")
  list(TRANSFORM words_files APPEND ".json")
  add_custom_command(OUTPUT "${page}" ${words_files}
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/platforms/web/page_words.py" "${shell}" "${page}" ${catalogues}
    DEPENDS "${shell}" "${PROJECT_SOURCE_DIR}/platforms/web/page_words.py" "${PROJECT_SOURCE_DIR}/po/scripts.tsv"
            ${catalogues}
    COMMENT "Writing the page's words in every language")
  add_custom_target(${target}_page DEPENDS "${data}" ${language_packs} "${page}" ${words_files})
  add_dependencies(${target} ${target}_page)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" LINK_DEPENDS "${PROJECT_SOURCE_DIR}/platforms/web/next_frame.js")
  target_link_options(${target} PRIVATE
    # The game's loops wait in place (a lifted ring, the win's delays): Asyncify lets them
    # hand the page back to the browser and carry on where they were.
    -sASYNCIFY
    "-sASYNCIFY_IMPORTS=[wait_for_next_frame,emscripten_sleep]"
    # Only the game's own calls wait; none of them goes through a function pointer, and SDL is
    # told never to wait itself (init). So the functions that can unwind are the few on the
    # way to those waits, not every one that calls through a pointer.
    -sASYNCIFY_IGNORE_INDIRECT
    "SHELL:--js-library ${PROJECT_SOURCE_DIR}/platforms/web/next_frame.js"
    -sALLOW_MEMORY_GROWTH=1
    # Asyncify unwinds main to the page at its first wait, so the runtime outlives the call
    # that started it; with this, main's real return after Exit still ends the program, runs
    # static destruction as on the desktop, and tells the page (its onExit).
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # The page places the data pack's files itself, before main runs.
    -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency]")
endfunction()
