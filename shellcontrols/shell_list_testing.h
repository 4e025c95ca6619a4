#pragma once
// Seam for tests only: not for the program's own code.

// Forgets the column widths every shell list of the process shares, as at the process's start.
void ForgetShellListColumnWidths();
