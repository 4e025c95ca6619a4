#pragma once
// Test seams of the kept copies (kept_copies.h).
#include <QString>

// The folder of the copies kept while files are written in place (made when missing).
QString KeptCopiesFolder();
