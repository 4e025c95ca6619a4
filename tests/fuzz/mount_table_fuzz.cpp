// The mount table as the kernel's "mountinfo" gives it: the drives Computer lists.
#include "fuzz_target.h"

#include "shellcontrols/shell_namespace.h"

#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(mount_table)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<TShellDrive> drives = ParseMountTable(text);
    // "/" once, every drive an absolute path without a zero byte, each mount point once.
    int roots = 0;
    for (size_t i = 0; i < drives.size(); ++i) {
        const TShellDrive& d = drives[i];
        if (!d.MountPoint.startsWith('/') || d.MountPoint.contains('\0'))
            __builtin_trap();
        if (d.Type != DRIVE_FIXED && d.Type != DRIVE_REMOVABLE && d.Type != DRIVE_REMOTE &&
            d.Type != DRIVE_CDROM)
            __builtin_trap();
        roots += d.MountPoint == "/";
        for (size_t j = i + 1; j < drives.size(); ++j)
            if (drives[j].MountPoint == d.MountPoint)
                __builtin_trap();
    }
    if (roots != 1)
        __builtin_trap();
    return 0;
}
