BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure test clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@cmake/install-packages.sh
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

test: all
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error

clean:
	rm -rf $(BUILD) out
