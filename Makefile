# The two commands of the README: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test run package bench fuzz check-asan check-tsan lint clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

configure: deps $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j2 --timeout 900

run: build
	@bash scripts/run.sh $(BUILD)

# A Debian package, $(BUILD)/selvane_VERSION_ARCH.deb (cmake/debian_package.cmake).
package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@cmake --build $(BUILD) --target benchmarks
	@bash scripts/bench.sh $(BUILD)

# Not part of `make test`: each target runs FUZZ_SECONDS (default 180).
fuzz:
	@bash scripts/fuzz.sh

# Each builds into a directory of its own (build-asan, build-tsan); not part
# of `make test`. See scripts/sanitize.sh.
check-asan: deps
	@bash scripts/sanitize.sh asan

check-tsan: deps
	@bash scripts/sanitize.sh tsan

# clang-format and clang-tidy on the C++ files changed since main (LINT_ALL=1:
# every file). See scripts/lint.sh.
lint: configure
	@bash scripts/lint.sh

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-tsan
