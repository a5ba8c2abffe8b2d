/*
 * Adapts a whole-file conversion to libgit2's write-stream interface. open_whole_file_stream
 * builds a heap stream whose write calls only append to a buffer, whose close runs the conversion
 * once and passes the result to `next`, and whose free deletes it. Each callback turns a failure
 * into a libgit2 error and -1.
 */
#include "repo/git/planned_filter.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace selvane::filter {

namespace {

struct WholeFileStream {
  git_writestream base;  // first: libgit2 hands this pointer back
  git_writestream* next = nullptr;
  WholeFileConversion convert;
  std::string input;
};

WholeFileStream* of(git_writestream* s) { return reinterpret_cast<WholeFileStream*>(s); }

int stream_write(git_writestream* s, const char* buffer, size_t len) {
  try {
    // Nothing reaches `next` here, because the conversion needs the whole file.
    of(s)->input.append(buffer, len);
    return 0;
  } catch (const std::bad_alloc&) {
    git_error_set_oom();
    return -1;
  }
}

// No exception may cross back into libgit2.
int stream_close(git_writestream* s) {
  auto* stream = of(s);
  try {
    auto out = stream->convert(std::move(stream->input));
    if (!out) {
      git_error_set_str(GIT_ERROR_FILTER, out.error().c_str());
      return -1;
    }
    // The converted file goes to `next` in one write, and `next` is closed only after that write
    // succeeded.
    if (int rc = stream->next->write(stream->next, out->data(), out->size()); rc < 0) return rc;
    return stream->next->close(stream->next);
  } catch (const std::exception& e) {
    git_error_set_str(GIT_ERROR_FILTER, e.what());
    return -1;
  }
}

void stream_free(git_writestream* s) { delete of(s); }

}  // namespace

int open_whole_file_stream(git_writestream** out, git_writestream* next, WholeFileConversion convert) {
  try {
    auto stream = std::make_unique<WholeFileStream>();
    stream->base.write = stream_write;
    stream->base.close = stream_close;
    stream->base.free = stream_free;
    stream->next = next;
    stream->convert = std::move(convert);
    *out = &stream.release()->base;
    return 0;
  } catch (const std::bad_alloc&) {
    git_error_set_oom();
    return -1;
  }
}

}  // namespace selvane::filter
