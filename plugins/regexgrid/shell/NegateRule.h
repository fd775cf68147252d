// One "negate" line: when the group captures exactly the text, the variable's value is negated.
#ifndef REGEXGRID_SHELL_NEGATERULE_H
#define REGEXGRID_SHELL_NEGATERULE_H

#include <map>
#include <string>

struct NegateRule {
  std::string variable;
  std::string text;
};

// Capture-group name -> rule; at most one rule per group.
using NegateRuleMap = std::map<std::string, NegateRule>;

#endif
