/*
 * Answers libgit2's credential requests by offering, in a fixed order, a user name and password
 * from the helpers, an SSH agent key, a bare user name, and then the default credentials. Each
 * method is tried at most once per operation. The CredentialState passed as payload records which
 * methods were already offered, so each later callback moves further down the list and finally
 * fails with GIT_EAUTH.
 */
#include "remote/credential_callback.h"

#include <chrono>
#include <string>

#include "remote/credentials.h"
#include "repo/git/git_handles.h"

namespace selvane::remote {
namespace {

// The helpers configured for `url`, asked as the HTTPS transport asks them;
// nothing when the URL has no scope or no helper answers with both parts.
std::optional<Credentials> helper_credentials(git_config* config, const char* url) {
  if (config == nullptr || url == nullptr) return std::nullopt;
  auto scope = build_credential_scope(config, url);
  // A configuration error and a URL that is not http(s) end the same way: no helper answer, and
  // the callback moves on to the next method.
  if (!scope || !*scope) return std::nullopt;
  // The helpers' own time budget bounds the wait.
  auto creds = request_credentials(**scope, std::chrono::steady_clock::time_point::max());
  if (!creds) return std::nullopt;
  return std::move(*creds);
}

}  // namespace

int credentials(git_credential** out, const char* url, const char* username_from_url, unsigned int allowed,
                void* payload) {
  auto& st = *static_cast<CredentialState*>(payload);
  if ((allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) && !st.tried_userpass) {
    // The flag is set before asking, so a helper that answers nothing is not asked again when
    // libgit2 calls back.
    st.tried_userpass = true;
    if (auto creds = helper_credentials(st.config, url))
      return git_credential_userpass_plaintext_new(out, creds->username.c_str(), creds->password.str().c_str());
  }
  if ((allowed & GIT_CREDENTIAL_SSH_KEY) && !st.tried_ssh_key) {
    st.tried_ssh_key = true;
    if (username_from_url != nullptr && *username_from_url != '\0')
      return git_credential_ssh_key_from_agent(out, username_from_url);
  }
  if ((allowed & GIT_CREDENTIAL_USERNAME) && !st.tried_username) {
    st.tried_username = true;
    std::string user = username_from_url ? username_from_url : "";
    // The configured credential.username is read only when the URL names no user.
    if (user.empty() && st.config != nullptr) {
      GitBuf buf;
      if (git_config_get_string_buf(&buf.buf, st.config, "credential.username") == 0) user = buf.str();
    }
    if (!user.empty()) return git_credential_username_new(out, user.c_str());
  }
  if ((allowed & GIT_CREDENTIAL_DEFAULT) && !st.tried_default) {
    st.tried_default = true;
    return git_credential_default_new(out);
  }
  // Reached when every allowed method has been offered or could not be built; this message travels
  // with the GIT_EAUTH code.
  git_error_set_str(GIT_ERROR_NONE, "authentication failed: configure a Git credential helper or SSH agent");
  return GIT_EAUTH;
}

}  // namespace selvane::remote
