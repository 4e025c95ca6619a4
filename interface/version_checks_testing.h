#pragma once
// The version record's seam: tests choose the version the program answers with.
#include "interface/version_checks.h"

// Answers with v instead; nullptr restores the default.
void SetVersionRecord(const OSVERSIONINFO* v);
