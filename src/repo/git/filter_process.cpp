/*
 * Speaks git's long-running filter protocol over a child's pipes: pkt-line framing, the version
 * and capability handshake, and one clean or smudge request per file. start spawns the child and
 * finishes handshake before it returns a process, and run sends a request and then reads a status,
 * the content and a second status. Reads go through pending_, a buffer that read_packet,
 * read_lines and read_content share and that may hold bytes past the packet just taken.
 * new_error_output advances error_seen_, so each call returns only standard-error text that no
 * earlier call returned.
 */
#include "repo/git/filter_process.h"

#include <chrono>
#include <cstdio>

namespace selvane::filter {
namespace {

// git waits on a filter for as long as it takes; so does a read here. The
// bound only keeps the deadline arithmetic finite.
constexpr std::chrono::milliseconds kNoLimit = std::chrono::hours(24 * 365);
// Once its input is closed a filter is expected to end on its own; git
// waits for it, and so does this, within reason.
constexpr std::chrono::milliseconds kEndLimit = std::chrono::seconds(60);
constexpr size_t kErrorTextLimit = 64 * 1024;

// Returns -1 for a character that is not hexadecimal, which read_packet turns into a protocol
// error.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty optional stands for a flush packet, and error messages show it under that name.
std::string shown_line(const std::optional<std::string>& line) { return line ? *line : "<flush packet>"; }

}  // namespace

std::string pkt_line(std::string_view data) {
  char head[5];
  // The length counts the four header bytes too and is written in lowercase hex: "version=2\n" (10
  // bytes) becomes "000eversion=2\n". snprintf also writes a terminating NUL, which the fifth byte
  // of head takes and out leaves behind.
  std::snprintf(head, sizeof head, "%04x", static_cast<unsigned>(data.size() + 4));
  std::string out(head, 4);
  out += data;
  return out;
}

std::string pkt_content(std::string_view content) {
  std::string out;
  // Reserves one four-byte header per chunk plus one spare. Empty content yields no packets at
  // all, so only the flush sent after it marks the end.
  out.reserve(content.size() + (content.size() / kMaxPacketData + 1) * 4);
  for (size_t at = 0; at < content.size(); at += kMaxPacketData) out += pkt_line(content.substr(at, kMaxPacketData));
  return out;
}

std::expected<FilterProcess, std::string> FilterProcess::start(const std::vector<std::string>& argv,
                                                               const std::string& cwd) {
  if (argv.empty()) return std::unexpected(std::string("no command"));
  auto child = piped_child::PipedChild::start(argv.front(), {argv.begin() + 1, argv.end()}, cwd);
  if (!child) return std::unexpected(child.error());
  FilterProcess process(std::move(*child));
  // When the handshake fails, whatever the filter wrote on standard error is added to the message
  // so the cause can be seen.
  if (auto ok = process.handshake(); !ok) {
    std::string why = ok.error();
    if (std::string said = process.new_error_output(); !said.empty()) why += "\n" + said;
    return std::unexpected(why);
  }
  return process;
}

std::expected<void, std::string> FilterProcess::handshake() {
  // The client speaks first, and each list (greeting, versions, capabilities) ends with a flush
  // packet.
  std::string hello = pkt_line("git-filter-client\n") + pkt_line("version=2\n");
  hello += kFlushPacket;
  if (auto ok = send(hello); !ok) return ok;
  auto welcome = read_packet();
  if (!welcome) return std::unexpected(welcome.error());
  // The newline after the greeting is optional, so the comparison is made without it.
  if (*welcome && (*welcome)->ends_with('\n')) (*welcome)->pop_back();
  if (*welcome != "git-filter-server")
    return std::unexpected("Unexpected line '" + shown_line(*welcome) + "', expected git-filter-server");
  auto versions = read_lines();
  if (!versions) return std::unexpected(versions.error());
  // The server must name exactly one version.
  if (versions->size() != 1 || !(*versions)[0].starts_with("version="))
    return std::unexpected("Unexpected line '" + (versions->empty() ? "<flush packet>" : (*versions)[0]) +
                           "', expected version");
  // substr(8) skips "version=", so "version=3" reports "Version 3 not supported".
  if ((*versions)[0] != "version=2") return std::unexpected("Version " + (*versions)[0].substr(8) + " not supported");

  // git offers all three, whether or not this read could wait for a delayed file.
  std::string wanted =
      pkt_line("capability=clean\n") + pkt_line("capability=smudge\n") + pkt_line("capability=delay\n");
  wanted += kFlushPacket;
  if (auto ok = send(wanted); !ok) return ok;
  auto granted = read_lines();
  if (!granted) return std::unexpected(granted.error());
  // Unknown capabilities are ignored, and any that are not granted stay off.
  for (const std::string& line : *granted) {
    if (line == "capability=clean")
      capabilities_ |= Clean;
    else if (line == "capability=smudge")
      capabilities_ |= Smudge;
    else if (line == "capability=delay")
      capabilities_ |= Delay;
  }
  return {};
}

std::expected<Reply, std::string> FilterProcess::run(Capability command, const std::string& path,
                                                     std::string_view content) {
  // The path must fit into a single packet together with "pathname=" and its newline.
  if (path.size() > kMaxPacketData - std::string_view("pathname=\n").size())
    return std::unexpected("the path is too long for the filter protocol: " + path);
  std::string request = pkt_line(command == Clean ? "command=clean\n" : "command=smudge\n");
  request += pkt_line("pathname=" + path + "\n");
  request += kFlushPacket;
  request += pkt_content(content);
  request += kFlushPacket;
  if (auto ok = send(request); !ok) return std::unexpected(ok.error());

  Reply reply;
  if (auto ok = read_status(reply.status); !ok) return std::unexpected(ok.error());
  // A status other than success, such as error or abort, comes with no content to read.
  if (reply.status != "success") return reply;
  auto bytes = read_content();
  if (!bytes) return std::unexpected(bytes.error());
  reply.content = std::move(*bytes);
  // A filter may take back its "success" after the content; an empty list keeps it.
  if (auto ok = read_status(reply.status); !ok) return std::unexpected(ok.error());
  // The second status list can only leave "success" in place or replace it; a replaced status
  // discards the content already read.
  if (reply.status != "success") reply.content.clear();
  return reply;
}

std::string FilterProcess::new_error_output() {
  std::string all = child_.error_output(kErrorTextLimit);
  // When the error text has not grown past what was already returned, there is nothing new to hand
  // back.
  if (all.size() <= error_seen_) return {};
  std::string fresh = all.substr(error_seen_);
  error_seen_ = all.size();
  return fresh;
}

void FilterProcess::finish() { child_.finish(kEndLimit); }

std::expected<void, std::string> FilterProcess::send(std::string_view bytes) {
  auto ok = child_.write(bytes.data(), bytes.size(), kNoLimit);
  if (!ok) return std::unexpected("cannot write to the filter: " + ok.error());
  return {};
}

std::expected<std::optional<std::string>, std::string> FilterProcess::read_packet() {
  auto fill = [this](size_t want) -> std::expected<void, std::string> {
    char buffer[65536];
    // Reads until pending_ holds at least want bytes. A read may bring in more than that, and the
    // surplus stays in pending_ for the next packet. A read of 0 bytes means the child closed its
    // output.
    while (pending_.size() < want) {
      auto n = child_.read(buffer, sizeof buffer, kNoLimit);
      if (!n) return std::unexpected("cannot read from the filter: " + n.error());
      if (*n == 0) return std::unexpected(std::string("the filter ended its output in the middle of the protocol"));
      pending_.append(buffer, *n);
    }
    return {};
  };
  if (auto ok = fill(4); !ok) return std::unexpected(ok.error());
  size_t length = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(pending_[static_cast<size_t>(i)]);
    if (digit < 0) return std::unexpected("protocol error: bad line length character: " + pending_.substr(0, 4));
    length = length * 16 + static_cast<size_t>(digit);
  }
  // "0000" is a flush packet, and "0004" (an empty packet) is taken as one too.
  if (length == 0 || length == 4) {
    pending_.erase(0, 4);
    return std::nullopt;
  }
  // Lengths of 1 to 3 cannot even cover the header, and anything larger than one full packet
  // breaks the protocol.
  if (length < 4 || length > kMaxPacketData + 4)
    return std::unexpected("protocol error: bad line length " + std::to_string(length));
  if (auto ok = fill(length); !ok) return std::unexpected(ok.error());
  std::string payload = pending_.substr(4, length - 4);
  pending_.erase(0, length);
  return payload;
}

std::expected<std::vector<std::string>, std::string> FilterProcess::read_lines() {
  std::vector<std::string> lines;
  while (true) {
    auto packet = read_packet();
    if (!packet) return std::unexpected(packet.error());
    // A flush packet ends the list.
    if (!*packet) return lines;
    std::string line = std::move(**packet);
    if (line.ends_with('\n')) line.pop_back();
    // git's packet_read_line takes a line left empty for the end of the list.
    if (line.empty()) return lines;
    lines.push_back(std::move(line));
  }
}

std::expected<std::string, std::string> FilterProcess::read_content() {
  std::string content;
  while (true) {
    auto packet = read_packet();
    if (!packet) return std::unexpected(packet.error());
    // The content runs until a flush packet.
    if (!*packet) return content;
    content += **packet;
  }
}

std::expected<void, std::string> FilterProcess::read_status(std::string& status) {
  auto lines = read_lines();
  if (!lines) return std::unexpected(lines.error());
  // When several status lines arrive, the last one wins. With none, status keeps whatever value
  // the caller passed in.
  for (const std::string& line : *lines)
    if (line.starts_with("status=")) status = line.substr(7);
  return {};
}

}  // namespace selvane::filter
