#pragma once
// What the History details say of a commit's signature, in the words of
// git's %G? verdicts, and how loudly.

#include <string>

#include "repo/history/commit_signature.h"

namespace selvane::ui {

enum class SignatureTone { Quiet, Good, Doubtful, Bad };

struct SignatureLine {
  std::string text;
  SignatureTone tone = SignatureTone::Quiet;
};

// `check` is null while the check runs.
SignatureLine signature_line(const Result<CommitSignature>* check);

}  // namespace selvane::ui
