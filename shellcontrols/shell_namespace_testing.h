#pragma once
// The mount table's seam: tests read a table of their own.
#include "shellcontrols/shell_namespace.h"

// Tests: the mount table read instead of /proc/self/mountinfo ("" restores it).
void SetMountTableFile(const QString& path);
QString MountTableFile();
