# The Makefile's part for the browser (included by the Makefile at the top of the tree, and run
# from there).

# ---- The browser build (Emscripten) ----
#   make web        the page, its .js, .wasm and packed data, manifest, icons and service
#                   worker in build-web/site/, and only there
#   make serve-web  serves build-web/site/ on 127.0.0.1, compressed as a static host serves it
#   make test-web   the site as a host serves it, and the page played in headless Chromium,
#                   with a mouse, on phones by touch and in the languages it picks
#   make test-webkit  plays it in WebKit (WebKitGTK's MiniBrowser under its WebDriver, in Xvfb),
#                     with twenty whole games in a row on one page
#   make bench-web  load to menu on a phone model, the idle menu, the bytes sent; other
#                   builds beside it with BENCH_WEB_BUILDS="dir ..."
WEB_BUILD ?= build-web
WEB_SITE = $(WEB_BUILD)/site
WEB_PORT ?= 8000
# Debian's emcc runs its JavaScript tools with Node.js, which finds acorn only here.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: web serve-web test-web test-webkit bench-web deps-web deps-webkit

web: deps-web
	@sdl=$$($(WEB_ENV) platforms/web/build-sdl.sh $(WEB_BUILD)) && set -- $$sdl && \
	  $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD)/game -DCMAKE_BUILD_TYPE=Release \
	    -DKELVRA_BUILD_TESTS=OFF -DKELVRA_WEB_SDL2=$$1 -DKELVRA_WEB_SDL2_IMAGE=$$2 >/dev/null && \
	  $(WEB_ENV) cmake --build $(WEB_BUILD)/game -j $(JOBS) --target kelvra && \
	  /usr/bin/python3 platforms/web/web_site.py $(WEB_BUILD)/game $(WEB_SITE) $(WEB_BUILD)/licenses

# Only the site folder: the build's trees, sources and apt state beside it stay private. Its
# Brotli and gzip copies go out as a static host must send them, with their Content-Encoding.
serve-web: web
	@/usr/bin/python3 tools/web_server.py $(WEB_SITE) $(WEB_PORT)

test-web: web
	/usr/bin/python3 tests/web/site_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/web_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/touch_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/language_test.py $(WEB_BUILD)

test-webkit: deps-webkit web
	/usr/bin/python3 tests/web/webkit_test.py $(WEB_BUILD)

bench-web: web
	/usr/bin/python3 platforms/web/web_bench.py $(WEB_BUILD) $(BENCH_WEB_BUILDS)

deps-web:
	tools/install-deps.sh web

deps-webkit:
	tools/install-deps.sh webkit
