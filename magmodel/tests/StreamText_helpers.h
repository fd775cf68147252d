// Test helper: runs a writer on a temporary stream and returns what it wrote.
#ifndef MAGMODEL_TESTS_STREAMTEXT_HELPERS_H
#define MAGMODEL_TESTS_STREAMTEXT_HELPERS_H

#include <cstdio>
#include <functional>
#include <string>

std::string CaptureText(const std::function<void(FILE*)>& writer);

#endif
