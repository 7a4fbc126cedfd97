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

.PHONY: all deps test-deps build build-all run test clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --tests

# Both builds may share BUILD, so each says at every configure which it is:
# a `make test` after a `make run` builds the tests again.
configure = @cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(SANITIZE),-DLYRE_SANITIZE=$(SANITIZE))

# The application alone, for make run.
build: deps
	$(configure) -DBUILD_TESTING=OFF -DLYRE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target lyre

# Everything: the application, the tests and the benchmarks.
build-all: test-deps
	$(configure) -DBUILD_TESTING=ON -DLYRE_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@exec $(BUILD)/app/lyre $(if $(FILE),"$(abspath $(FILE))")

ifeq ($(SANITIZE)$(filter no,$(SANITIZERS)),)
test: test-deps
	@scripts/test-suites $(BUILD) $(JOBS) $(SANITIZERS)
else
test: build-all
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LYRE_AUDIO_OUTPUT=null \
	  ctest --output-on-failure -j $(JOBS) --timeout 600
endif

clean:
	rm -rf $(BUILD)
