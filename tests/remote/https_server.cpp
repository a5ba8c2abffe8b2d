#include "https_server.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fixture.h"

namespace selvane::test {
namespace {

void must(const std::string& command) {
  auto r = run_shell(command + " 2>&1");
  if (r.status != 0) throw std::runtime_error("failed: " + command + "\n" + r.out);
}

void script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

}  // namespace

HttpsServer::HttpsServer(const std::string& dir) : dir_(dir), ca_(dir + "/ca.pem"), port_(free_tcp_port()) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/repos");
  fs::create_directories(dir + "/www");
  fs::create_directories(dir + "/cgi");
  const std::string q = sh_quote(dir);
  must("cd " + q +
       " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
       "-subj '/CN=Selvane Test CA' && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
       "-subj /CN=localhost && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && "
       "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
       "-extfile san.ext && cat server.crt server.key > server.pem");
  std::ofstream(dir + "/users") << "ada:s3cret\n";
  script(dir + "/cgi/bearer.cgi", "printf 'Status: 401\\r\\nWWW-Authenticate: Bearer realm=\"x\"\\r\\n\\r\\n'\n");
  script(dir + "/cgi/redirect.cgi", "printf 'Status: 301\\r\\nLocation: https://127.0.0.1/\\r\\n\\r\\n'\n");
  script(dir + "/cgi/wrongtype.cgi", "printf 'Content-Type: text/html\\r\\n\\r\\nhello'\n");
  std::ofstream(dir + "/lighttpd.conf")
      << "server.modules = (\"mod_openssl\", \"mod_auth\", \"mod_authn_file\", \"mod_cgi\", \"mod_alias\", "
         "\"mod_setenv\")\n"
      << "server.document-root = \"" << dir << "/www\"\n"
      << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
      << "server.errorlog = \"" << dir << "/error.log\"\n"
      << "ssl.engine = \"enable\"\nssl.pemfile = \"" << dir << "/server.pem\"\n"
      << "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" << dir << "/users\"\n"
      << "alias.url = (\"/git\" => \"/usr/lib/git-core/git-http-backend\", "
         "\"/private\" => \"/usr/lib/git-core/git-http-backend\", \"/cgi/\" => \""
      << dir << "/cgi/\")\n"
      << "$HTTP[\"url\"] =~ \"^/(git|private)\" { cgi.assign = (\"\" => \"\")\n"
      << "  setenv.add-environment = (\"GIT_PROJECT_ROOT\" => \"" << dir
      << "/repos\", \"GIT_HTTP_EXPORT_ALL\" => \"1\") }\n"
      << "$HTTP[\"url\"] =~ \"^/private\" { auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"git\", "
         "\"require\" => \"valid-user\")) }\n"
      << "$HTTP[\"url\"] =~ \"^/cgi/\" { cgi.assign = (\"\" => \"\") }\n";
  server_ = Process({"lighttpd", "-D", "-f", dir + "/lighttpd.conf"});
  if (!wait_for_port(port_)) throw std::runtime_error("lighttpd did not start");
}

}  // namespace selvane::test
