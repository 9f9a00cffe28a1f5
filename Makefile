# Conventional entry points; CMake and Ninja do the work.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build test test-sanitize check bench run bootstrap clean

all: build

bootstrap:
	@./scripts/bootstrap.sh

build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: bootstrap
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAYTOP_SANITIZE=ON -DGRAYTOP_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	./scripts/ctest-sanitized.sh $(ASAN) $(JOBS)

# Both builds: what CI runs.
check: test test-sanitize

bench: build
	$(BUILD)/bench/graytop-bench $(BENCH_ARGS)

run: build
	./scripts/run.sh $(BUILD)/graytop $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN)
