/*
 * Routes numbered control texts through a loader swapped atomically; while none is set, the
 * built-in strings answer each id.
 */
#include "controls/control_strings.h"

#include "lang/builtin_strings.h"

#include <atomic>

namespace {

std::atomic<TControlStringLoader> g_loader{nullptr};

} // namespace

TControlStringLoader SetControlStringLoader(TControlStringLoader loader)
{
    return g_loader.exchange(loader);
}

QString ControlString(int id)
{
    const TControlStringLoader loader = g_loader.load();
    return loader ? loader(id) : BuiltinString(unsigned(id));
}
