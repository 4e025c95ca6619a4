#pragma once
// The print job's seam: tests act before a job begins its document.
#include "document/print_job.h"

// Runs on the worker thread before a job begins its document; nullptr removes it.
void SetPrintJobStartHook(std::function<void(TPrintWorker&)> hook);
