// WWW-Authenticate values and Content-Type checks: no value crashes the
// parser, offering Basic in one value is offering it in the list, and a
// matching content type is exactly the expected one up to its parameters.

#include <string>
#include <vector>

#include "check.h"
#include "remote/http_protocol.h"

using namespace selvane::remote;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  // Header values, split at line feeds as a response would list them.
  std::vector<std::string> values;
  size_t start = 0;
  for (size_t lf; (lf = input.find('\n', start)) != std::string_view::npos; start = lf + 1)
    values.emplace_back(input.substr(start, lf - start));
  values.emplace_back(input.substr(start));

  const bool any = http::offers_basic(values);
  for (const std::string& value : values)
    if (http::offers_basic({value})) fuzz::require(any, "one value offering Basic is enough");
  // A plain Basic challenge added anywhere is always seen.
  std::vector<std::string> with_basic = values;
  with_basic.insert(with_basic.begin() + static_cast<long>(values.size() / 2), "Basic realm=\"git\"");
  fuzz::require(http::offers_basic(with_basic), "a Basic challenge beside others is seen");

  const std::string expected = http::expected_content_type("git-upload-pack", true);
  if (http::content_type_matches(input, expected)) {
    fuzz::require(input.starts_with(expected), "a match starts with the expected type");
    fuzz::require(input.size() == expected.size() || input[expected.size()] == ';',
                  "and continues only with parameters");
  }
  return 0;
}
