# The two commands of the README. Everything else is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=
# A sanitizer build, in a folder of its own: make test SANITIZE=address,undefined BUILD=build-asan
SANITIZE ?=
# Plain `make test` runs the suite in BUILD and, at the same time, under the
# sanitizers in BUILD-asan and BUILD-tsan (scripts/test-suites);
# SANITIZERS=one-by-one runs them one after the other, SANITIZERS=no leaves
# the sanitizer builds out.
SANITIZERS ?= at-once

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(SANITIZE),-DLYRE_SANITIZE=$(SANITIZE)) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/lyre ]; then \
	  exec $(BUILD)/app/lyre $(if $(FILE),"$(abspath $(FILE))"); \
	else \
	  echo "Everything is built, but there is no application to start yet: the Lyre application target does not exist."; \
	fi

ifeq ($(SANITIZE)$(filter no,$(SANITIZERS)),)
test: deps
	@scripts/test-suites $(BUILD) $(JOBS) $(SANITIZERS)
else
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LYRE_AUDIO_OUTPUT=null \
	  ctest --output-on-failure -j $(JOBS) --timeout 600
endif

clean:
	rm -rf $(BUILD)
