// The X clipboard as the tests see it, over XCB. "manage" is a small clipboard manager after the
// freedesktop.org convention: it owns the CLIPBOARD_MANAGER selection, and when the clipboard's
// owner asks it to (SAVE_TARGETS) it fetches every form the clipboard offers, becomes the
// clipboard's owner and serves them itself; it says "ready" once it runs and goes on until it is
// ended. "read FORM" prints what the clipboard holds in that form (for TARGETS, the forms' names
// one a line) and ends with 0, 2 when the owner refuses the form, 3 when nothing owns the
// clipboard and 4 when no answer came in time. Data that comes in pieces (INCR) is not taken:
// the tests hand over small blocks.
#include <xcb/xcb.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// AnswerMs bounds the wait for one owner's answer. MaxForms bounds kept, and Serve's TARGETS list
// holds MaxForms+1 atoms: TARGETS itself plus each kept form.
enum { AnswerMs = 10000, MaxForms = 64 };

static xcb_connection_t* conn;
static xcb_window_t window;
// These atoms are interned once in main, before Manage or Read runs. property is the property on
// the tool's own window that owners write their answers into.
static xcb_atom_t clipboard, manager, saveTargets, targets, multiple, timestamp, incr, atomType, nullType,
    property;

// One form as read back from property: type and format are as the owner set them, and size counts
// bytes whatever the format.
struct Form {
    xcb_atom_t target, type;
    uint8_t format;
    uint32_t size; // bytes
    uint8_t* bytes;
};
// Each bytes buffer here is heap memory held by kept until ForgetKept frees it. ownsClipboard is
// set only after the server confirms the tool as owner, and it is cleared on SelectionClear.
static struct Form kept[MaxForms];
static int keptCount;
static int ownsClipboard;

static xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
    // A failed intern yields XCB_ATOM_NONE instead of an error.
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

static void PrintAtomName(xcb_atom_t a)
{
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, a), NULL);
    if (r) {
        // An atom name in the reply has no terminating NUL, so it is printed with its length.
        printf("%.*s\n", xcb_get_atom_name_name_length(r), xcb_get_atom_name_name(r));
        free(r);
    }
}

static long long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The monotonic clock keeps deadlines apart from wall-clock changes; for example, 3 s and
    // 250000000 ns give 3250.
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The next event, waiting until deadline (milliseconds on the monotonic clock, or -1 for no
// limit); NULL when the time is up or the connection broke.
static xcb_generic_event_t* NextEvent(long long deadline)
{
    for (;;) {
        // Events xcb has already queued are returned before any poll, since poll would block even
        // though an event is waiting in xcb's buffer.
        xcb_generic_event_t* e = xcb_poll_for_event(conn);
        if (e)
            return e;
        if (xcb_connection_has_error(conn))
            return NULL;
        int wait = -1;
        if (deadline >= 0) {
            const long long left = deadline - NowMs();
            if (left <= 0)
                return NULL;
            // poll returns early when data comes. A wake that completes no event goes round again
            // with the time that is now left.
            wait = (int)left;
        }
        struct pollfd p = {xcb_get_file_descriptor(conn), POLLIN, 0};
        if (poll(&p, 1, wait) < 0)
            return NULL;
    }
}

// Answers a SelectionRequest, echoing its time, selection and target. A prop of XCB_NONE tells the
// requestor the form was refused.
static void Notify(const xcb_selection_request_event_t* r, xcb_atom_t prop)
{
    xcb_selection_notify_event_t n;
    memset(&n, 0, sizeof n);
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r->time;
    n.requestor = r->requestor;
    n.selection = r->selection;
    n.target = r->target;
    n.property = prop;
    // With an empty event mask, the event goes to the client that created the requestor window.
    xcb_send_event(conn, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&n);
    // The flush is needed because the caller may next block in poll with this event unsent.
    xcb_flush(conn);
}

static void ForgetKept(void)
{
    for (int i = 0; i < keptCount; ++i)
        free(kept[i].bytes);
    keptCount = 0;
}

static void HandleEvent(xcb_generic_event_t* e);

// Asks the clipboard's owner for form into the tool's property; 1 with the data in out.
static int Fetch(xcb_atom_t form, struct Form* out)
{
    // The property is cleared first, so that what is read later is only what the owner wrote for
    // this request.
    xcb_delete_property(conn, window, property);
    xcb_convert_selection(conn, window, clipboard, form, property, XCB_CURRENT_TIME);
    xcb_flush(conn);
    // The result is 1 with data, 0 when the owner refused, offered INCR or gave no reply, and -1
    // when time ran out or the connection broke.
    const long long deadline = NowMs() + AnswerMs;
    for (;;) {
        xcb_generic_event_t* e = NextEvent(deadline);
        if (!e)
            return -1;
        // Other events that arrive meanwhile, such as requests from other clients or
        // SelectionClear, still go to HandleEvent. The masked high bit marks events sent by
        // clients.
        if ((e->response_type & ~0x80) != XCB_SELECTION_NOTIFY ||
            ((xcb_selection_notify_event_t*)e)->requestor != window) {
            HandleEvent(e);
            free(e);
            continue;
        }
        const int given = ((xcb_selection_notify_event_t*)e)->property != XCB_NONE;
        free(e);
        if (!given)
            return 0;
        // delete=1 removes the property once it is read. 0x1FFFFFFF four-byte units, that is
        // 0x7FFFFFFC bytes, ask for the whole value in one reply.
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF),
            NULL);
        if (!r || r->type == incr) {
            free(r);
            return 0;
        }
        out->target = form;
        out->type = r->type;
        out->format = r->format;
        out->size = (uint32_t)xcb_get_property_value_length(r);
        // At least one byte is allocated, so an empty form still gets a buffer of its own.
        out->bytes = malloc(out->size ? out->size : 1);
        memcpy(out->bytes, xcb_get_property_value(r), out->size);
        free(r);
        return 1;
    }
}

// SAVE_TARGETS: every form the clipboard offers is fetched and kept, then served by the tool.
static void SaveClipboard(const xcb_selection_request_event_t* r)
{
    struct Form list;
    // The list must come as 32-bit atoms; otherwise the save is refused.
    if (Fetch(targets, &list) != 1 || list.format != 32) {
        Notify(r, XCB_NONE);
        return;
    }
    ForgetKept();
    const xcb_atom_t* forms = (const xcb_atom_t*)list.bytes;
    // size/4 gives the number of atoms, so 20 bytes are 5 forms; fetching stops once MaxForms are
    // kept.
    for (uint32_t i = 0; i < list.size / 4 && keptCount < MaxForms; ++i) {
        const xcb_atom_t f = forms[i];
        // These targets describe the selection rather than hold data, and Serve answers TARGETS
        // itself.
        if (f == targets || f == multiple || f == timestamp || f == saveTargets)
            continue;
        if (Fetch(f, &kept[keptCount]) == 1)
            ++keptCount;
    }
    free(list.bytes);
    // Ownership is taken only after every fetch, because Fetch asks the current owner and would
    // otherwise be asking the tool itself.
    xcb_set_selection_owner(conn, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), NULL);
    // set_selection_owner has no reply, so ownership is confirmed by asking the server who owns
    // the selection.
    ownsClipboard = o && o->owner == window;
    free(o);
    if (!ownsClipboard) {
        Notify(r, XCB_NONE);
        return;
    }
    if (r->property != XCB_NONE)
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r->requestor, r->property, nullType, 32, 0, NULL);
    Notify(r, r->property != XCB_NONE ? r->property : r->target);
}

static void Serve(const xcb_selection_request_event_t* r)
{
    // A requestor that names no property gets the answer in a property named after the target.
    const xcb_atom_t prop = r->property != XCB_NONE ? r->property : r->target;
    if (r->target == targets) {
        xcb_atom_t list[MaxForms + 1];
        int n = 0;
        list[n++] = targets;
        for (int i = 0; i < keptCount; ++i)
            list[n++] = kept[i].target;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r->requestor, prop, atomType, 32, (uint32_t)n, list);
        Notify(r, prop);
        return;
    }
    for (int i = 0; i < keptCount; ++i) {
        if (kept[i].target != r->target)
            continue;
        // change_property counts elements, not bytes: formats 8, 16 and 32 give units of 1, 2 and
        // 4, so a 12-byte form of format 32 goes as 3 elements. Format 0 falls back to a unit of
        // 1.
        const uint32_t unit = kept[i].format / 8 ? kept[i].format / 8 : 1;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r->requestor, prop, kept[i].type, kept[i].format,
                            kept[i].size / unit, kept[i].bytes);
        Notify(r, prop);
        return;
    }
    Notify(r, XCB_NONE);
}

static void HandleEvent(xcb_generic_event_t* e)
{
    switch (e->response_type & ~0x80) {
    case XCB_SELECTION_REQUEST: {
        const xcb_selection_request_event_t* r = (const xcb_selection_request_event_t*)e;
        // CLIPBOARD_MANAGER answers only SAVE_TARGETS and TARGETS, which lists those two.
        // Clipboard requests are served only while the tool owns the clipboard; every other
        // request is refused.
        if (r->selection == manager && r->target == saveTargets) {
            SaveClipboard(r);
        } else if (r->selection == manager && r->target == targets) {
            const xcb_atom_t list[2] = {targets, saveTargets};
            const xcb_atom_t prop = r->property != XCB_NONE ? r->property : r->target;
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r->requestor, prop, atomType, 32, 2, list);
            Notify(r, prop);
        } else if (r->selection == clipboard && ownsClipboard) {
            Serve(r);
        } else {
            Notify(r, XCB_NONE);
        }
        break;
    }
    case XCB_SELECTION_CLEAR:
        // Another client has taken the clipboard, so the copies will no longer be asked for and
        // are freed.
        if (((xcb_selection_clear_event_t*)e)->selection == clipboard) {
            ownsClipboard = 0;
            ForgetKept();
        }
        break;
    default: break;
    }
}

static int Manage(void)
{
    // Ownership is read back from the server; if another window holds the selection, the tool
    // exits with 1.
    xcb_set_selection_owner(conn, window, manager, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, manager), NULL);
    const int owner = o && o->owner == window;
    free(o);
    if (!owner) {
        fprintf(stderr, "another clipboard manager runs\n");
        return 1;
    }
    // ready is printed only once the tool owns the selection. It is flushed at once because stdout
    // to a pipe is fully buffered.
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        xcb_generic_event_t* e = NextEvent(-1);
        // Only a broken connection ends the loop, and it then returns 0.
        if (!e)
            return 0;
        HandleEvent(e);
        free(e);
    }
}

static int Read(const char* name)
{
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), NULL);
    // With no owner, exit code 3 comes before any conversion is tried.
    const int owned = o && o->owner != XCB_NONE;
    free(o);
    if (!owned)
        return 3;
    struct Form form;
    // Fetch's -1 becomes exit code 4, and 0 becomes exit code 2.
    const int got = Fetch(Atom(name), &form);
    if (got < 0)
        return 4;
    if (got == 0)
        return 2;
    // A TARGETS answer in 32-bit format prints one atom name a line; any other form is written as
    // raw bytes.
    if (form.target == targets && form.format == 32) {
        for (uint32_t i = 0; i < form.size / 4; ++i)
            PrintAtomName(((const xcb_atom_t*)form.bytes)[i]);
    } else {
        fwrite(form.bytes, 1, form.size, stdout);
    }
    free(form.bytes);
    return 0;
}

int main(int argc, char** argv)
{
    // read needs a FORM argument; a usage error ends with exit code 64.
    if (argc < 2 || (strcmp(argv[1], "manage") != 0 && (strcmp(argv[1], "read") != 0 || argc < 3))) {
        fprintf(stderr, "usage: %s manage | read FORM\n", argv[0]);
        return 64;
    }
    conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "no X display\n");
        return 5;
    }
    // The window is made on the first screen's root.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    window = xcb_generate_id(conn);
    // This 1x1 InputOnly window is never mapped; it only serves as the requestor and as the
    // selection owner.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    clipboard = Atom("CLIPBOARD");
    manager = Atom("CLIPBOARD_MANAGER");
    saveTargets = Atom("SAVE_TARGETS");
    targets = Atom("TARGETS");
    multiple = Atom("MULTIPLE");
    timestamp = Atom("TIMESTAMP");
    incr = Atom("INCR");
    atomType = Atom("ATOM");
    nullType = Atom("NULL");
    property = Atom("KORVANE_TEST_CLIPBOARD");
    const int result = strcmp(argv[1], "manage") == 0 ? Manage() : Read(argv[2]);
    // Frees any forms still kept when Manage returns.
    ForgetKept();
    xcb_disconnect(conn);
    return result;
}
