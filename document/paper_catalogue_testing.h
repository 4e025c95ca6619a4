#pragma once
// The paper catalogue's seam: the tests' reset between tests.
#include "document/paper_catalogue.h"

// Frees every record and forgets what this run knew of the paper files, writing nothing.
void ForgetPaperCatalogue();
