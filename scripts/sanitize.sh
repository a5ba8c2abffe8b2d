#!/usr/bin/env bash
# Builds the tree with a sanitizer in a build directory of its own and runs
# tests there.
#   scripts/sanitize.sh asan   AddressSanitizer, UndefinedBehaviorSanitizer and
#                              LeakSanitizer, every test      -> build-asan/
#   scripts/sanitize.sh tsan   ThreadSanitizer, the tests of the threaded parts
#                              (remote worker and transports, load jobs and
#                              snapshot loads, discards, syntax caches)
#                                                             -> build-tsan/
# Extra arguments go to ctest (e.g. -R RemoteWorker).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?asan or tsan}
shift
here=$PWD
supp=$here/scripts/sanitizers

case $kind in
  asan)
    out=${SAN_BUILD:-build-asan}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    targets=()
    tests=()
    ;;
  tsan)
    out=${SAN_BUILD:-build-tsan}
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    # SAN_TARGETS narrows the build, e.g. SAN_TARGETS=remote_tests.
    read -r -a targets <<<"--target ${SAN_TARGETS:-remote_tests app_tests toolkit_tests}"
    tests=(-R '^(RemoteWorker|RemoteJobs|RemoteOps|SshWorld|HttpsWorld|HttpsTimeout|LoadJob|Loading|SnapshotLoads|Dispatcher|Discarded|Syntax)\.')
    ;;
  *) echo "usage: $0 asan|tsan [ctest arguments]" >&2; exit 2 ;;
esac

# Test discovery runs the test programs during the build, so the options hold
# for the build as well as for the tests.
# intercept_strndup=0: libxkbcommon-x11 (under Qt's X11 platform) passes
# strndup a length past the end of a buffer that holds the whole string.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_strndup=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp
# ccache keeps sanitizer objects apart from the normal ones by their flags.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$out" "${targets[@]}"
cd "$out"
ctest --output-on-failure -j2 --timeout 900 "${tests[@]}" "$@"
