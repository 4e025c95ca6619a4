/*
 * Uses Qt's xcb connection to find out whether any X client owns the CLIPBOARD_MANAGER selection,
 * and to ask that owner to keep the clipboard. The handover first creates a throwaway input-only
 * window. It then sends the manager a SAVE_TARGETS conversion request for that window and runs a
 * local event loop. A native event filter stops the loop when the SelectionNotify for the window
 * arrives; a timer stops it when time runs out. Hooks set through SetClipboardKeeperForTesting
 * replace both entry points while they are non-empty. Without a Qt GUI application on X11, both
 * entry points report no manager.
 */
#include "platform/clipboard_keeper.h"
#include "platform/clipboard_keeper_testing.h"

#include <QAbstractNativeEventFilter>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Empty functions mean the real X code runs; tests fill them to stand in for a manager.
std::function<bool()> g_testRunning;
std::function<bool(int)> g_testHandOver;

// Null when there is no QGuiApplication or the platform is not X11, which both entry points treat
// as "no manager".
xcb_connection_t* XConnection()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Only-if-exists is 0, so the server creates the atom if needed; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The owning window, or XCB_NONE when nobody owns the selection or the request fails.
xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    if (selection == XCB_ATOM_NONE)
        return XCB_NONE;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

// Catches the manager's answer to the window that asked, before Qt sees it.
class TAnswerFilter : public QAbstractNativeEventFilter {
public:
    TAnswerFilter(xcb_window_t window, QEventLoop& loop) : m_window(window), m_loop(loop) {}
    // Swallows only a SelectionNotify addressed to its own window, so Qt never sees the manager's
    // answer; every other event passes on.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit marks events another client sent with SendEvent, so it is masked off before
        // comparing.
        if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
        if (notify->requestor != m_window)
            return false;
        Answered = true;
        // The manager reports a refusal by answering with property NONE.
        Taken = notify->property != XCB_NONE;
        m_loop.quit();
        return true;
    }
    bool Answered = false;
    bool Taken = false;

private:
    xcb_window_t m_window;
    QEventLoop& m_loop;
};

} // namespace

void SetClipboardKeeperForTesting(std::function<bool()> running, std::function<bool(int)> handOver)
{
    g_testRunning = std::move(running);
    g_testHandOver = std::move(handOver);
}

bool ClipboardKeeperRunning()
{
    if (g_testRunning)
        return g_testRunning();
    xcb_connection_t* c = XConnection();
    return c && SelectionOwner(c, InternAtom(c, "CLIPBOARD_MANAGER")) != XCB_NONE;
}

bool HandClipboardToKeeper(int timeoutMs)
{
    if (g_testHandOver)
        return g_testHandOver(timeoutMs);
    xcb_connection_t* c = XConnection();
    if (!c)
        return false;
    const xcb_atom_t manager = InternAtom(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = InternAtom(c, "SAVE_TARGETS");
    const xcb_atom_t property = InternAtom(c, "KORVANE_SAVE_TARGETS");
    // All three atoms are needed: the manager selection as target owner, SAVE_TARGETS as the
    // request, and a property on our window for the reply.
    if (SelectionOwner(c, manager) == XCB_NONE || saveTargets == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return false;
    // The window hangs off the first screen's root.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    // A window of its own receives the answer; the clipboard's data comes from Qt's window,
    // which answers the manager's requests while the loop below runs.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    QEventLoop loop;
    TAnswerFilter filter(window, loop);
    // The filter is installed before the request is flushed, so an early answer cannot slip past
    // it.
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    // An empty target list asks the manager to keep every form the clipboard offers.
    xcb_convert_selection(c, window, manager, saveTargets, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (!filter.Answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The filter and window live only for this call, so both are removed before returning, whether
    // the wait ended by answer or timeout.
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    // A timeout leaves Answered false, so it reports failure even if the manager answers later.
    return filter.Answered && filter.Taken;
}
