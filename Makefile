# Conventional entry points; CMake and Ninja do the work.
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local

.PHONY: all build test test-sanitize fuzz fuzz-build check bench run bootstrap install package format clean

all: build

bootstrap:
	@./scripts/bootstrap.sh

# Only the README's two commands (and bootstrap itself) install packages;
# plain `make` and `make install` use what is there.
ifneq ($(filter run check,$(MAKECMDGOALS)),)
build test-sanitize: bootstrap
endif

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAYTOP_SANITIZE=ON -DGRAYTOP_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	./scripts/ctest-sanitized.sh $(ASAN) $(JOBS)

# The libFuzzer targets (clang, ASan and UBSan, a build folder of their own),
# each run for FUZZ_SECONDS.
fuzz-build:
	cmake -S fuzz -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ) -j $(JOBS)

fuzz: fuzz-build
	./scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(JOBS)

# Both builds and ten seconds of every fuzz target: what CI runs.
check: test test-sanitize
	$(MAKE) fuzz FUZZ_SECONDS=10

bench: build
	$(BUILD)/bench/graytop-bench $(BENCH_ARGS)

run: build
	./scripts/run.sh $(BUILD)/graytop $(ARGS)

# PREFIX and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, graytop_<version>_<arch>.deb in the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
