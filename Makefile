BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all packages configure test bench demo clean sanitize

all: configure
	cmake --build $(BUILD) -j $(JOBS)

packages:
	@cmake/install-packages.sh

configure: packages
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

test: all
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error

# Makes the plates and renders the example shot into out/: its project, its frames and a movie.
demo: all
	examples/plates.sh out/plates
	$(BUILD)/bin/OmbrixRenderer -w Frames -w Movie examples/shot.py

# Speed pairs against reference tools, on the same 8 cores; prints the ratios. Not part of `test`.
# PAIRS="viewer dopesheet" runs only those groups (see bench/pairs.py).
bench: all
	bench/pairs.py $(BUILD) $(BUILD)/bench/work $(PAIRS)

# The tests under AddressSanitizer with UndefinedBehaviorSanitizer, then the threaded ones under ThreadSanitizer, each
# in a build folder of its own. Not part of `test`.
SANITIZE_JOBS ?= 3
sanitize: packages
	@test -f build-asan/build.ninja || cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_SANITIZE=address
	cmake --build build-asan -j $(SANITIZE_JOBS)
	cmake/sanitizers/run-tests.sh build-asan address -j $(SANITIZE_JOBS)
	@test -f build-tsan/build.ninja || cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_SANITIZE=thread
	cmake --build build-tsan -j $(SANITIZE_JOBS) --target ombrix_threaded_tests
	cmake/sanitizers/run-tests.sh build-tsan thread -j $(SANITIZE_JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan out
