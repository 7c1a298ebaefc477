/*
 * Rewrites a content-security policy so that its script-src also names the given script hashes.
 * The words are views into the caller's texts until they are joined into a new string at the end,
 * so those texts must stay valid during the call.
 */
#include "larkspin/package/csp.hpp"

#include <vector>

namespace larkspin::package {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

}  // namespace

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> script_hashes) {
  constexpr std::string_view SCRIPT_SRC = "script-src";
  constexpr std::string_view SELF = "'self'";

  std::vector<std::vector<std::string_view>> directives;
  std::size_t start = 0;
  // A last piece that ends at the policy's size sets start one past it, which ends the loop.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = split_words(policy.substr(start, end - start));
    if (!words.empty()) directives.push_back(std::move(words));
    start = end + 1;
  }

  // Points into directives, so nothing may be added to that vector once this is set; a push could
  // move its elements.
  std::vector<std::string_view>* script_src = nullptr;
  for (auto& directive : directives) {
    if (directive.front() == SCRIPT_SRC) {
      script_src = &directive;
      break;
    }
  }
  if (script_src == nullptr) {
    directives.push_back({SCRIPT_SRC});
    script_src = &directives.back();
  }
  bool has_self = false;
  for (std::size_t i = 1; i < script_src->size(); ++i) has_self = has_self || (*script_src)[i] == SELF;
  // Index 0 holds the directive's name, so "script-src https:" becomes "script-src 'self' https:".
  if (!has_self) script_src->insert(script_src->begin() + 1, SELF);
  script_src->insert(script_src->end(), script_hashes.begin(), script_hashes.end());

  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    for (std::size_t i = 0; i < directive.size(); ++i) {
      if (i > 0) out += ' ';
      out += directive[i];
    }
  }
  return out;
}

}  // namespace larkspin::package
