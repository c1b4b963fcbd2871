/*
 * Answers help and version requests in one pass over the words, and separately steps through them
 * with a cursor whose position both next and value advance, so a value taken as a separate word is
 * not returned again as an argument.
 */
#include "cli/arguments.h"

#include <cstdio>

#include "xpassign_version.h"

namespace xpassign {

std::optional<int> answer_help_or_version(std::span<const std::string> args, std::string_view name,
                                          std::string_view help) {
  bool version = false;
  std::optional<std::string> text;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") text = std::string(help);
    if (arg == "--version") version = true;
  }
  if (!text && !version) return std::nullopt;
  // Made only when no help text is set, so help wins over the version in either order.
  if (!text) text = std::string(name) + " " + XPASSIGN_VERSION + "\n";
  const bool ok = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
  return ok && std::fflush(stdout) == 0 ? 0 : 2;
}

bool ArgumentCursor::next(Argument& out) {
  while (at < args.size()) {
    const std::string& word = args[at++];
    if (!operands_only && word == "--") {
      operands_only = true;
      continue;
    }
    out = Argument{word, !operands_only && word.size() > 1 && word[0] == '-', {}, {}};
    if (out.option) {
      const std::size_t equals = word.find('=');
      out.name = word.substr(0, equals);
      // Only the first '=' splits: --a=b=c has the name --a and the value b=c.
      if (equals != std::string::npos) out.attached = word.substr(equals + 1);
    }
    return true;
  }
  return false;
}

bool ArgumentCursor::value(const Argument& option, std::string& out) {
  if (option.attached) {
    out = *option.attached;
    return true;
  }
  if (at >= args.size()) return false;
  out = args[at++];
  return true;
}

}  // namespace xpassign
