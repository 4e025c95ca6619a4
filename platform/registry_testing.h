#pragma once
// The settings hives' count of parses, for tests and benchmarks that show a hive is read once.
#include "platform/registry.h"

// How many times this process has parsed a hive file (tests and benchmarks).
int RegHiveFileParses();
