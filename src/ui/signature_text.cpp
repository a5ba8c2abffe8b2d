/*
 * Turns the result of a commit's signature check into one line of text and a tone. A null pointer
 * means the check is still running, a failed check shows its outermost error, and an unsigned
 * commit says so; otherwise git's verdict letter picks the wording and tone, with the signer, or
 * the key when there is no signer name, appended. An unknown letter falls back to "signed, not
 * checked".
 */
#include "ui/signature_text.h"

namespace selvane::ui {

SignatureLine signature_line(const Result<CommitSignature>* check) {
  if (check == nullptr) return {"checking\u2026", SignatureTone::Quiet};
  if (!*check) return {"could not be checked: " + (*check).error().outermost(), SignatureTone::Doubtful};
  const CommitSignature& s = **check;
  if (!s.is_signed) return {"not signed", SignatureTone::Quiet};
  // The signer's name wins over the key; with neither, no " from" part is added.
  const std::string who = !s.signer.empty() ? s.signer : s.key;
  const std::string from = who.empty() ? std::string() : " from " + who;
  // Only the 'E' case and the fallback append git's stated problem.
  const std::string why = s.problem.empty() ? std::string() : ": " + s.problem;
  switch (s.verdict) {
    case 'G': return {"good signature" + from, SignatureTone::Good};
    case 'U': return {"good signature" + from + ", of unknown validity", SignatureTone::Doubtful};
    case 'X': return {"good signature" + from + ", expired", SignatureTone::Doubtful};
    // Example: verdict 'Y' with signer empty and key "ABC" gives "good signature from ABC, by an
    // expired key".
    case 'Y': return {"good signature" + from + ", by an expired key", SignatureTone::Doubtful};
    case 'R': return {"good signature" + from + ", by a revoked key", SignatureTone::Doubtful};
    case 'B': return {"bad signature" + from, SignatureTone::Bad};
    case 'E':
      return {"signed, cannot be checked" + (s.key.empty() ? std::string() : " (key " + s.key + ")") + why,
              SignatureTone::Doubtful};
    default: break;
  }
  // git found a signature it could not even try: no verifier set up (ssh
  // signatures need gpg.ssh.allowedSignersFile), or one that failed.
  return {"signed, not checked" + why, SignatureTone::Doubtful};
}

}  // namespace selvane::ui
