// Word splitting and scanning for task-file lines.
//
// The scanners read as the C scanf conversions %s, %d and %lf do (white space skipped first,
// reading stops at the first character that does not fit), but through the suite's number reader
// and without fixed buffers.
#ifndef REGEXGRID_SHELL_TEXTWORDS_H
#define REGEXGRID_SHELL_TEXTWORDS_H

#include <string>
#include <vector>

#include "TextTokens.h"  // Tokenize

// True for the white space that separates words (blank, TAB, CR, LF, VT, FF).
bool IsWordSpace(char c);

// %s: skips white space and reads the next word; false (p unchanged) when there is none.
bool ScanWord(const char*& p, std::string& word);

// %d: skips white space and reads an optional sign and decimal digits; false (p unchanged) when
// no digit follows. Values beyond the int range saturate.
bool ScanInt(const char*& p, int& value);

// %lf: skips white space and reads a decimal number; false (p unchanged) when there is none.
bool ScanDouble(const char*& p, double& value);

// The first n blank-separated words of text; missing words are empty.
std::vector<std::string> FirstWords(const std::string& text, int n);

// Ends text at its last LF, then at its last CR.
void CutAtLastLineEnd(std::string& text);

// The part of a file name after its last '/' or '\' (the whole name when it has none).
std::string FileBaseName(const std::string& path);

#endif
