// Registry hive reader: any bytes parse without crash, what was read writes back stably, and a
// hive read whole writes back to what reads the same.
#include "fuzz_target.h"

#include "platform/registry.h"

#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(registry)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    bool whole = false;
    const RegHive hive = RegHive::parse(bytes, root, &whole);
    const QByteArray once = hive.serialize(root);
    bool onceWhole = false;
    const RegHive again = RegHive::parse(once, root, &onceWhole);
    const QByteArray twice = again.serialize(root);
    // What the writer writes is always read whole.
    if (!onceWhole)
        __builtin_trap();
    if (!whole) {
        // Keys whose names were damaged may meet in one on the second reading; then it settles.
        if (RegHive::parse(twice, root).serialize(root) != twice)
            __builtin_trap();
        return 0;
    }
    // A hive read whole loses nothing: keys, names, kinds and data come back, and stay.
    if (once != twice || again.keys.size() != hive.keys.size())
        __builtin_trap();
    for (const RegKey& k : hive.keys) {
        const RegKey* back = again.findKey(k.path);
        if (!back || back->path != k.path || back->values.size() != k.values.size())
            __builtin_trap();
        for (size_t i = 0; i < k.values.size(); ++i) {
            const RegValue& a = k.values[i];
            const RegValue& b = back->values[i];
            if (a.name != b.name || a.kind != b.kind || a.text != b.text || a.dword != b.dword ||
                a.bytes != b.bytes)
                __builtin_trap();
        }
        (void)hive.subKeys(k.path);
    }
    return 0;
}
