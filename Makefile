BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure test bench demo clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@cmake/install-packages.sh
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

test: all
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error

# Makes the plates and renders the example shot into out/: its project, its frames and a movie.
demo: all
	examples/plates.sh out/plates
	$(BUILD)/bin/OmbrixRenderer -w Frames -w Movie examples/shot.py

# Speed pairs against reference tools, on the same 8 cores; prints the ratios. Not part of `test`.
bench: all
	bench/pairs.py $(BUILD) $(BUILD)/bench/work

clean:
	rm -rf $(BUILD) out
