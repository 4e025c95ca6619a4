/* A scanner library whose scanner stops sending in the middle of its page: each read waits
 * until the test lets the scanner go. Loaded by the program in place of the real library. */
#include <pthread.h>
#include <sane/sane.h>
#include <string.h>

/* The lock guards the three flags below. Every change is broadcast on changed, so a read blocked
   in sane_read and any other waiter wake up and look again. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
/* released lets every read return, reading is 1 only while a read is blocked, and exited records
   that sane_exit was called. All three start at 0 and go back to 0 only through
   stuck_scanner_reset. */
static int released, reading, exited;

static const SANE_Device device = {"stuck:0", "Stuck", "Scanner", "flatbed scanner"};
/* The list ends with NULL, so the caller of sane_get_devices finds exactly one scanner. */
static const SANE_Device* devices[] = {&device, NULL};

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_exit(void)
{
    pthread_mutex_lock(&lock);
    exited = 1;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool local)
{
    (void)local;
    *list = devices;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle)
{
    (void)name;
    *handle = (SANE_Handle)&device;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle handle) { (void)handle; }

SANE_Status sane_start(SANE_Handle handle)
{
    (void)handle;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* p)
{
    (void)handle;
    /* Zeroed first, so any field not set below is 0. The page is one gray frame of 10 lines of 10
       one-byte pixels, so the caller expects 100 bytes. */
    memset(p, 0, sizeof *p);
    p->format = SANE_FRAME_GRAY;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = 10;
    p->pixels_per_line = 10;
    p->lines = 10;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    (void)handle;
    (void)data;
    (void)max;
    *length = 0;
    pthread_mutex_lock(&lock);
    /* Set before waiting, so the test can see through stuck_scanner_reading that the program is
       held inside a read. */
    reading = 1;
    pthread_cond_broadcast(&changed);
    /* The loop also waits again after broadcasts that only meant exited changed. */
    while (!released)
        pthread_cond_wait(&changed, &lock);
    reading = 0;
    pthread_mutex_unlock(&lock);
    /* No byte is ever delivered: length stays 0 and the page ends as a failed read. */
    return SANE_STATUS_IO_ERROR;
}

void sane_cancel(SANE_Handle handle) { (void)handle; }

SANE_String_Const sane_strstatus(SANE_Status status)
{
    (void)status;
    return "the scanner stopped sending";
}

/* For the test. */
void stuck_scanner_reset(void)
{
    pthread_mutex_lock(&lock);
    released = reading = exited = 0;
    pthread_mutex_unlock(&lock);
}

void stuck_scanner_release(void)
{
    pthread_mutex_lock(&lock);
    /* released stays 1 until the next reset, so every later read returns at once. */
    released = 1;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

int stuck_scanner_reading(void)
{
    pthread_mutex_lock(&lock);
    const int r = reading;
    pthread_mutex_unlock(&lock);
    return r;
}

int stuck_scanner_exited(void)
{
    pthread_mutex_lock(&lock);
    const int r = exited;
    pthread_mutex_unlock(&lock);
    return r;
}
