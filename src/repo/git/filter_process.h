#pragma once
// Internal to repo/git: the filter driver's side of git's long-running filter
// protocol (gitattributes(5), "Long Running Filter Process"; git's convert.c
// and sub-process.c). One child started from `filter.<driver>.process` takes
// many files in turn over pkt-lines, so LFS starts `git-lfs filter-process`
// once per read rather than once per file.
//
// What git does is copied move for move: the version 2 handshake, the same
// capability list (clean, smudge, delay; delay is never asked for), one
// "command=" and "pathname=" per file, the content in packets of at most
// 65516 bytes, "status=" lines where the last one wins and an empty list
// keeps the status already given.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/piped_child.h"

namespace selvane::filter {

// The payload of one packet at most: git's LARGE_PACKET_DATA_MAX.
inline constexpr size_t kMaxPacketData = 65516;

// One data packet: four hex digits of length (its own four included), then `data`.
std::string pkt_line(std::string_view data);
inline constexpr std::string_view kFlushPacket = "0000";
// `content` as data packets of at most kMaxPacketData bytes each, none for
// an empty content; the flush that ends it is the caller's.
std::string pkt_content(std::string_view content);

enum Capability : uint8_t { Clean = 1, Smudge = 2, Delay = 4 };

// The answer to one file: git's words for what the filter said.
struct Reply {
  std::string status;   // the last "status=" value the filter sent
  std::string content;  // what it sent back, when the status is "success"
};

class FilterProcess {
 public:
  // Starts `argv` (the driver's command through the shell, with the
  // environment already in front of it) in `cwd` and does the handshake.
  // The error is the reason in words, the child's standard error included.
  static std::expected<FilterProcess, std::string> start(const std::vector<std::string>& argv, const std::string& cwd);

  bool can(Capability wanted) const { return (capabilities_ & wanted) != 0; }
  // After "status=abort" git stops sending that kind of file to the filter.
  void drop(Capability gone) { capabilities_ &= static_cast<uint8_t>(~gone); }

  // Sends one file. An unexpected answer or a broken pipe is the error: the
  // process is of no further use then.
  std::expected<Reply, std::string> run(Capability command, const std::string& path, std::string_view content);

  // What the child wrote on its standard error since the last call.
  std::string new_error_output();

  // Closes its input and waits for it to end, as git does before it exits.
  void finish();

 private:
  explicit FilterProcess(piped_child::PipedChild child) : child_(std::move(child)) {}
  std::expected<void, std::string> handshake();
  std::expected<void, std::string> send(std::string_view bytes);
  // One packet's payload; none for a flush (or an empty packet, which git
  // reads as one).
  std::expected<std::optional<std::string>, std::string> read_packet();
  // Lines (each without its last line feed) up to the flush.
  std::expected<std::vector<std::string>, std::string> read_lines();
  std::expected<std::string, std::string> read_content();
  std::expected<void, std::string> read_status(std::string& status);

  piped_child::PipedChild child_;
  std::string pending_;  // bytes read past the last packet
  uint8_t capabilities_ = 0;
  size_t error_seen_ = 0;
};

}  // namespace selvane::filter
