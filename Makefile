# Conventional entry points; CMake and Ninja do the work.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local

.PHONY: all build test test-sanitize check bench run bootstrap install package format clean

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

# Both builds: what CI runs.
check: test test-sanitize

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
	rm -rf $(BUILD) $(ASAN)
