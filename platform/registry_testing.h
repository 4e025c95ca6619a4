#pragma once
// The settings hives' counts of parses and writes, for tests and benchmarks that show a hive is
// read once and written once per change.
#include "platform/registry.h"

// How many times this process has parsed a hive file (tests and benchmarks).
int RegHiveFileParses();
// How many times this process has written a hive file.
int RegHiveFileWrites();
