// Splitting a line into tokens at a set of delimiter characters (map filter calls, computed
// variables).
#ifndef REGEXGRID_STORE_TEXTTOKENS_H
#define REGEXGRID_STORE_TEXTTOKENS_H

#include <string>
#include <vector>

// Appends the runs of characters of text that are not in delimiters, in order, each with every
// CR and LF removed (a run may become empty and is still appended). The list is not emptied.
void Tokenize(const std::string& text, const std::string& delimiters,
              std::vector<std::string>& tokens);

#endif
