// Fetches a repository of about 50 MB (many commits, incompressible blobs)
// from a local sshd, once through Selvane's own SSH transport and once with
// the git CLI from the same server, and prints the times and their ratio.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_util.h"
#include "fixture.h"
#include "https_server.h"
#include "remote/remote_ops.h"
#include "ssh_server.h"

using namespace selvane;

namespace {

void build_served(const std::string& path, size_t megabytes) {
  bench::sh("git init -q --bare -b main " + bench::quote(path));
  // A fixed seed makes every run build the same content, and random bytes keep the pack near the
  // requested size instead of compressing away.
  std::mt19937_64 rng(7);
  std::string stream;
  const size_t commits = 200;
  // For 50 MB: 52,428,800 / 200 = 262,144 bytes per commit's blob.
  const size_t per_commit = megabytes * 1024 * 1024 / commits;
  for (size_t i = 1; i <= commits; ++i) {
    std::string blob(per_commit, '\0');
    // Fills eight bytes at a time; if the size is not a multiple of eight, the tail stays zero
    // (262,144 is a multiple, so none does).
    for (size_t k = 0; k + 8 <= blob.size(); k += 8) {
      const uint64_t r = rng();
      std::memcpy(blob.data() + k, &r, 8);
    }
    // Committer times step one second per commit; "data 2" is the two bytes "c\n", the message.
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter B <b@x> " +
              std::to_string(1600000000 + i) + " +0000\ndata 2\nc\n";
    // Links each commit to the one before; the first has no parent.
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    // Twenty paths in turn, so commit 21 replaces blob1.bin: the history holds every version while
    // the tree keeps twenty files.
    stream += "M 100644 inline blob" + std::to_string(i % 20) + ".bin\ndata " + std::to_string(blob.size()) + "\n" +
              blob + "\n";
  }
  bench::pipe_to("git -C " + bench::quote(path) + " fast-import --quiet", stream);
}

}  // namespace

int main() {
  bench::TempDir dir;
  const std::string keys_dir = dir.path() + "/keys", home = dir.path() + "/home", served = dir.path() + "/served.git";
  std::filesystem::create_directories(keys_dir);
  std::filesystem::create_directories(home + "/.ssh");
  std::printf("building a ~50 MB repository...\n");
  build_served(served, 50);
  test::SshKeys keys(keys_dir);
  test::SshServer server(keys, keys.pub("ed25519") + "\n");
  test::SshAgent agent(keys, dir.path(), {"ed25519"});
  const std::string known = home + "/.ssh/known_hosts";
  // The bracketed host:port form matches a non-default port, so both clients accept the test
  // server's host key without asking.
  std::ofstream(known) << "[127.0.0.1]:" << server.port() << " " << keys.host_pub() << "\n";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("SSH_AUTH_SOCK", agent.socket().c_str(), 1);
  // Falls back to root when the current user cannot be looked up.
  const passwd* pw = ::getpwuid(::getuid());
  const std::string url =
      "ssh://" + std::string(pw ? pw->pw_name : "root") + "@127.0.0.1:" + std::to_string(server.port()) + served;

  // Each timed call starts from an empty repository with only origin set, so every fetch transfers
  // the whole history; the setup is inside the timing in both arms alike.
  auto fresh_clone_dir = [&](const std::string& name) {
    const std::string where = dir.path() + "/" + name;
    std::filesystem::remove_all(where);
    bench::sh("git init -q -b main " + bench::quote(where) + " && git -C " + bench::quote(where) +
              " remote add origin " + bench::quote(url));
    return where;
  };
  // median_ms makes one warm-up call, so each arm fetches four times.
  const double ours = bench::median_ms(3, [&] {
    const std::string where = fresh_clone_dir("ours");
    if (auto ok = remote::run_fetch(where, std::nullopt); !ok) throw std::runtime_error(ok.error().full_text());
  });
  // BatchMode fails instead of prompting; IdentitiesOnly=no lets ssh use the agent's key.
  const std::string ssh = "ssh -o BatchMode=yes -o UserKnownHostsFile=" + known + " -o IdentitiesOnly=no";
  const double theirs = bench::median_ms(3, [&] {
    const std::string where = fresh_clone_dir("theirs");
    bench::sh("GIT_SSH_COMMAND=" + bench::quote(ssh) + " git -C " + bench::quote(where) + " fetch -q origin");
  });
  std::printf("ssh fetch of ~50 MB:   selvane %8.1f ms   git CLI %8.1f ms   ratio %.2f\n", ours, theirs, ours / theirs);

  // The same repository from lighttpd + git http-backend over TLS.
  test::HttpsServer https(dir.path() + "/https");
  // A copy of the same bare repository, so both transports serve identical content.
  bench::sh("cp -r " + bench::quote(served) + " " + bench::quote(https.repos() + "/served.git"));
  const std::string https_url = https.url("/git/served.git");
  auto https_clone_dir = [&](const std::string& name) {
    const std::string where = fresh_clone_dir(name);
    // Points both clients at the test server's CA so its certificate verifies.
    bench::sh("git -C " + bench::quote(where) + " remote set-url origin " + bench::quote(https_url) + " && git -C " +
              bench::quote(where) + " config http.sslCAInfo " + bench::quote(https.ca_file()));
    return where;
  };
  const double ours_https = bench::median_ms(3, [&] {
    const std::string where = https_clone_dir("ours-https");
    if (auto ok = remote::run_fetch(where, std::nullopt); !ok) throw std::runtime_error(ok.error().full_text());
  });
  // The environment may name a CA bundle that overrides http.sslCAInfo for the CLI.
  const double theirs_https = bench::median_ms(3, [&] {
    const std::string where = https_clone_dir("theirs-https");
    // Unsets those variables for this git child only.
    bench::sh("env -u GIT_SSL_CAINFO -u SSL_CERT_FILE -u CURL_CA_BUNDLE git -C " + bench::quote(where) +
              " fetch -q origin");
  });
  std::printf("https fetch of ~50 MB: selvane %8.1f ms   git CLI %8.1f ms   ratio %.2f\n", ours_https, theirs_https,
              ours_https / theirs_https);
  return 0;
}
